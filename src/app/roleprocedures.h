#pragma once

#include <QString>

#include <functional>

// The work of each role lives in its subsystem; the application object reaches it through these.
// An empty procedure means the role is not part of this build.
struct RoleProcedures
{
    // Copies this executable over `targetPath` and starts it, when that is the installation's
    // client or a file carrying a version record (anything else is refused and logged). True when
    // the hand-over is complete and the process ends with status 0; false when it was refused or
    // failed and start-up goes on.
    std::function<bool(const QString& targetPath)> finishUpdate;
    // Records that the update's copy was refused before it began (`error`, an errno value, says
    // why: the target path cannot be named), as a refused copy is recorded; start-up then goes on
    // as a normal start.
    std::function<void(int error)> refuseUpdate;
    // Asks the player to confirm, then hands the uninstall to a temporary copy.
    std::function<void()> requestUninstall;
    // Removes the installation whose executable is `installedExe`.
    std::function<void(const QString& installedExe)> runUninstall;
    // Creates the game window inside window `frameWnd`; true when the event loop must run, false
    // when that window cannot hold it (the process then ends with EXIT_FAILURE).
    std::function<bool(qint32 frameWnd, const QString& gameUrl)> startGameWindow;
    // The normal start: the launcher, then the main window, until the player leaves.
    std::function<void()> runNormalStart;
};

// The procedures of the subsystems built into this executable.
RoleProcedures defaultRoleProcedures();
