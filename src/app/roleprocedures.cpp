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
#include "web/webprofile.h"

#include <QApplication>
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

bool finishClientUpdate(const QString& targetPath)
{
    return finishUpdate(targetPath, installedClient()).ok();
}

BuiltInRoles::BuiltInRoles(int argc, char* argv[])
    : m_argc(argc > 0 ? 1 : 0)
    , m_argv(argv)
{}

BuiltInRoles::~BuiltInRoles()
{
    m_normalStart.reset();
    m_application.reset();
}

void BuiltInRoles::makeApplication(bool windowSystem)
{
    if (m_application && (m_windowSystem || !windowSystem))
        return;
    m_application.reset();
    if (windowSystem) {
        // Absolute window positions and embedding another process's window need X11.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "xcb");
        // The browser engine shares the toolkit's GL context; this must precede the
        // application. The browser sandbox: on for ordinary users, off (and said so) for root.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        prepareBrowserEngine();
        m_application = std::make_unique<QApplication>(m_argc, m_argv);
    } else {
        m_application = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }
    m_windowSystem = windowSystem;
    QCoreApplication::setApplicationName(QFileInfo(Platform::executablePath()).completeBaseName());
}

bool BuiltInRoles::finishUpdate(const QString& targetPath)
{
    return finishClientUpdate(targetPath);
}

void BuiltInRoles::refuseUpdate(int error)
{
    // The update's own logging of a refused copy, with no target to copy onto.
    static_cast<void>(::finishUpdate(QString(), [error](const QString&, const QString&) {
        return Platform::systemError(error, QStringLiteral("the update's target"));
    }));
}

void BuiltInRoles::requestUninstall()
{
    ::requestUninstall();
}

void BuiltInRoles::runUninstall(const QString& installedExe)
{
    ::runUninstall(installedExe);
}

bool BuiltInRoles::startGameWindow(qint32 frameWnd, const QString& gameUrl)
{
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
}

void BuiltInRoles::startNormalStart()
{
    m_normalStart = std::make_unique<NormalStart>();
    m_normalStart->begin();
}
