#include "app/roleprocedures.h"

#include "app/normalstart.h"
#include "app/uninstallrequest.h"
#include "app/uninstallrun.h"
#include "install/installpaths.h"
#include "mainwnd/gamewindow.h"
#include "platform/debugsink.h"
#include "platform/filetree.h"
#include "platform/process.h"
#include "update/updatefinish.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The installation's client as the installation names it for this executable.
InstalledClient installedClient()
{
    // Only real folders of ours hold it, as only those are installed into.
    const bool ours =
        Platform::isOwnFolder(installRoot()) && Platform::isOwnFolder(installFolder());
    return {ours ? installFolder() : QString(),
            installedFileName(QFileInfo(Platform::executablePath()).fileName())};
}

} // namespace

RoleProcedures defaultRoleProcedures()
{
    RoleProcedures procedures;
    procedures.finishUpdate = [](const QString& targetPath) {
        return finishUpdate(targetPath, installedClient());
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
