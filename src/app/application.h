#pragma once

#include "app/launchplan.h"
#include "app/roleprocedures.h"

#include <QString>

#include <functional>

// Makes the toolkit's application object a role runs under: without a window system when
// `windowSystem` is false, else the GUI one, which takes the place of a windowless one made
// before (a failed update finishing goes on as a normal start).
using ApplicationProvider = std::function<void(bool windowSystem)>;

// The application object: runs the start-up steps, chooses the role from the raw command line and
// hands over to that role's procedure. The role is chosen before any window system is touched:
// update finishing and the uninstall run need none, so they also run without a display; the
// provider makes the toolkit's application object each role needs just before it runs. Without a
// provider, the caller made the application object beforehand.
class Application final
{
public:
    explicit Application(RoleProcedures procedures, ApplicationProvider provider = {});

    // Start-up and the role's work. True when the process must enter the event loop (the game
    // window); false when the work is done and the process ends.
    bool start();
    // `commandLineIsText`: whether the bytes of the command line were UTF-8 text. When not, a path
    // on it would name another file: the uninstall run removes nothing, and update finishing
    // counts its copy as refused and goes on as a normal start. Where the data or configuration
    // folder cannot be named either (the same reason), no role runs.
    bool start(const QString& commandLine, bool commandLineIsText = true);

    // The process exit code: 0, or EXIT_FAILURE after a refusal or a role that could not start.
    int exitCode() const { return m_exitCode; }

    // start(), the event loop when asked for; returns the exit code for main to return.
    int run();

    // "tervoxcorval": the key under which the profile functions keep the application's values
    // (also the toolkit's organisation name).
    const QString& settingsKey() const { return m_settingsKey; }
    const LaunchPlan& plan() const { return m_plan; }

private:
    void setSettingsKey(const QString& key);
    void makeToolkitApplication(Role role);
    bool runRole(Role role);

    RoleProcedures m_procedures;
    ApplicationProvider m_provider;
    QString m_settingsKey;
    LaunchPlan m_plan;
    int m_exitCode = 0;
};
