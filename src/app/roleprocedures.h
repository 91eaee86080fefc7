#pragma once

#include <QString>

#include <memory>

class NormalStart;
class QCoreApplication;

// What each role does, asked by the application object once it has chosen the role; the work
// lives in the subsystems. Tests give procedures of their own that record what was asked.
class RoleProcedures
{
public:
    virtual ~RoleProcedures() = default;

    // Makes the toolkit's application object the role runs under: without a window system when
    // `windowSystem` is false, else the GUI one, which takes the place of a windowless one made
    // before (a failed update finishing goes on as a normal start).
    virtual void makeApplication(bool windowSystem) = 0;
    // Copies this executable over `targetPath` and starts it, when that is the installation's
    // client or a file carrying a version record (anything else is refused and logged). True when
    // the hand-over is complete and the process ends with status 0; false when it was refused or
    // failed and start-up goes on.
    virtual bool finishUpdate(const QString& targetPath) = 0;
    // Records that the update's copy was refused before it began (`error`, an errno value, says
    // why: the target path cannot be named), as a refused copy is recorded; start-up then goes on
    // as a normal start.
    virtual void refuseUpdate(int error) = 0;
    // Asks the player to confirm, then hands the uninstall to a temporary copy.
    virtual void requestUninstall() = 0;
    // Removes the installation whose executable is `installedExe`.
    virtual void runUninstall(const QString& installedExe) = 0;
    // Creates the game window inside window `frameWnd`, which then lives in the event loop until
    // the frame ends it; false when that window cannot hold it.
    virtual bool startGameWindow(qint32 frameWnd, const QString& gameUrl) = 0;
    // The launcher on screen; the rest of the normal start follows in the event loop, which ends
    // when the player leaves.
    virtual void startNormalStart() = 0;
};

// The subsystems built into this executable. The objects a role starts go before the toolkit's
// application object does.
class BuiltInRoles final : public RoleProcedures
{
public:
    // main's arguments: the toolkit sees only argv[0], so it can never take one of our arguments
    // for one of its own options.
    BuiltInRoles(int argc, char* argv[]);
    ~BuiltInRoles() override;

    void makeApplication(bool windowSystem) override;
    bool finishUpdate(const QString& targetPath) override;
    void refuseUpdate(int error) override;
    void requestUninstall() override;
    void runUninstall(const QString& installedExe) override;
    bool startGameWindow(qint32 frameWnd, const QString& gameUrl) override;
    void startNormalStart() override;

private:
    int m_argc = 0; // the toolkit keeps a reference to it
    char** m_argv = nullptr;
    std::unique_ptr<QCoreApplication> m_application;
    bool m_windowSystem = false;
    std::unique_ptr<NormalStart> m_normalStart;
};

// Update finishing against this executable's installation, as the client does it.
bool finishClientUpdate(const QString& targetPath);
