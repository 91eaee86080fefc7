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
#include <cstdlib>

RoleProcedures DefaultRoleProcedures()
{
    RoleProcedures procedures;
    procedures.finishUpdate = [](const QString& targetPath) {
        FinishUpdate(targetPath);
    };
    procedures.refuseUpdate = [](int error) {
        // The update's own logging of a refused copy, with no target to copy onto.
        FinishUpdate(QString(), [error](const QString&, const QString&) { return error; });
    };
    procedures.requestUninstall = [] {
        RequestUninstall();
    };
    procedures.runUninstall = [](const QString& installedExe) {
        RunUninstall(installedExe);
    };
    procedures.startGameWindow = [](qint32 frameWnd, const QString& gameUrl) {
        // The number is an X11 window id, which is unsigned.
        auto* dlg = new GameWindow(GameWndHandle(quint32(frameWnd)), gameUrl);
        if (!dlg->Create()) {
            delete dlg;
            std::fprintf(stderr, "corvalin: window %u cannot serve as the game window's frame\n",
                         quint32(frameWnd));
            // The event loop's end code does not reach the process's exit status.
            std::exit(EXIT_FAILURE);
        }
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [dlg] { delete dlg; });
        return true;
    };
    // The main window's initialisation runs the launcher first.
    procedures.runMainWindow = [] {
        MainWindow dlg;
        dlg.SetLauncher([] {
            auto* launcher = new LauncherWindow;
            QObject::connect(launcher, &LauncherWindow::initialised, [] { EnsureInstalled(); });
            launcher->DoModal();
            return MainWindow::LaunchOutcome{launcher->GetGameUrl(), launcher};
        });
        dlg.DoModal();
    };
    return procedures;
}
