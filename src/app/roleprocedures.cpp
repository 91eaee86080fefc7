#include "app/roleprocedures.h"

#include "app/uninstallrequest.h"
#include "app/uninstallrun.h"
#include "install/ensureinstalled.h"
#include "login/launcherwindow.h"
#include "mainwnd/gamewindow.h"
#include "mainwnd/mainwindow.h"
#include "update/updatefinish.h"

#include <QCoreApplication>

#include <cstdio>

RoleProcedures defaultRoleProcedures()
{
    RoleProcedures procedures;
    procedures.finishUpdate = [](const QString& targetPath) {
        return finishUpdate(targetPath);
    };
    procedures.refuseUpdate = [](int error) {
        // The update's own logging of a refused copy, with no target to copy onto.
        finishUpdate(QString(), [error](const QString&, const QString&) { return error; });
    };
    procedures.requestUninstall = [] {
        requestUninstall();
    };
    procedures.runUninstall = [](const QString& installedExe) {
        runUninstall(installedExe);
    };
    procedures.startGameWindow = [](qint32 frameWnd, const QString& gameUrl) {
        // The number is an X11 window id, which is unsigned.
        const auto frame = Platform::WindowId(frameWnd);
        auto* dlg = new GameWindow(frame, gameUrl);
        if (!dlg->createWindow()) {
            delete dlg;
            std::fprintf(stderr, "corvalin: window %u cannot serve as the game window's frame\n",
                         frame);
            return false;
        }
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [dlg] { delete dlg; });
        return true;
    };
    // The launcher first; the main window follows only the hand-off, and the role ends (main
    // returns 0) when the player confirmed leaving instead.
    procedures.runMainWindow = [] {
        MainWindow dlg;
        auto* launcher = new LauncherWindow;
        QObject::connect(launcher, &LauncherWindow::initialised, [] { ensureInstalled(); });
        if (launcher->run() == LauncherWindow::ExitConfirmed) {
            delete launcher;
            return;
        }
        const auto outcome = [launcher] {
            return MainWindow::LaunchOutcome{launcher->gameUrl(), launcher};
        };
        dlg.setLauncher(outcome);
        dlg.initialise();
        dlg.run();
    };
    return procedures;
}
