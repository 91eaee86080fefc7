#include "app/roleprocedures.h"

#include "app/normalstart.h"
#include "app/uninstallrequest.h"
#include "app/uninstallrun.h"
#include "mainwnd/gamewindow.h"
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
        auto* dlg = new GameWindow(GameWndHandle(quint32(frameWnd)), gameUrl);
        if (!dlg->createWindow()) {
            delete dlg;
            std::fprintf(stderr, "corvalin: window %u cannot serve as the game window's frame\n",
                         quint32(frameWnd));
            return false;
        }
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [dlg] { delete dlg; });
        return true;
    };
    procedures.runNormalStart = [] {
        NormalStart start;
        start.begin();
        QCoreApplication::exec();
    };
    return procedures;
}
