#pragma once

#include "app/launchplan.h"
#include "app/roleprocedures.h"

#include <QString>

#include <memory>
#include <optional>

// The application object and the start coordinator: start-up, the role chosen from the raw
// command line, the role's objects started, the event loop entered once, the exit status. The
// role is chosen before any window system is touched: update finishing and the uninstall run need
// none, so they also run without a display; the procedures make the toolkit's application object
// each role needs just before it runs.
class Application final
{
public:
    explicit Application(std::unique_ptr<RoleProcedures> procedures);

    // The whole run on this process's raw command line; returns the exit status for main: 0, or
    // EXIT_FAILURE after a refusal or a role that could not start.
    int run();
    // `commandLineIsText`: whether the bytes of the command line were UTF-8 text. When not, a path
    // on it would name another file: the uninstall run removes nothing, and update finishing
    // counts its copy as refused and goes on as a normal start. Where the data or configuration
    // folder cannot be named either (the same reason), no role runs and no loop is entered.
    int run(const QString& commandLine, bool commandLineIsText = true);

    // "tervoxcorval": the key under which the profile functions keep the application's values
    // (also the toolkit's organisation name).
    const QString& settingsKey() const { return m_settingsKey; }
    const LaunchPlan& plan() const { return m_plan; }

private:
    void setSettingsKey(const QString& key);
    // Starts the chosen role. Its exit status when its work is already done; nothing when the
    // event loop runs it until the player or the frame ends it.
    std::optional<int> startRole(bool commandLineIsText);

    std::unique_ptr<RoleProcedures> m_procedures;
    QString m_settingsKey;
    LaunchPlan m_plan;
};
