#include "app/roleprocedures.h"

#include "app/normalstart.h"
#include "app/uninstallrequest.h"
#include "app/uninstallrun.h"
#include "mainwnd/gamewindow.h"
#include "platform/debugsink.h"
#include "update/updatefinish.h"

#include <QCoreApplication>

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
        auto* window = new GameWindow(frame, gameUrl);
        if (!window->createWindow()) {
            delete window;
            Platform::reportToUser(
                QStringLiteral("window %1 cannot serve as the game window's frame").arg(frame));
            return false;
        }
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [window] { delete window; });
        return true;
    };
    procedures.runNormalStart = [] {
        NormalStart start;
        start.begin();
        QCoreApplication::exec();
    };
    return procedures;
}
