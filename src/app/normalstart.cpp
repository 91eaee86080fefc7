#include "app/normalstart.h"

#include "install/ensureinstalled.h"
#include "mainwnd/desktopnotifier.h"
#include "mainwnd/mainwindow.h"
#include "res/resources.h"
#include "res/strings.h"
#include "update/versioncheck.h"
#include "web/browsercache.h"
#include "web/pagedownloads.h"
#include "web/webprofile.h"

#include <QCoreApplication>
#include <QGuiApplication>

NormalStart::NormalStart() = default;

NormalStart::~NormalStart()
{
    delete m_mainWindow;
    delete m_launcher;
}

void NormalStart::begin()
{
    // Only the player's leaving ends the program: a message box closing while every other window
    // is hidden does not.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // Its picture decodes while the engine starts for the cache monitor's cookie mirror, which
    // must listen before the first page loads.
    m_launcher = new LauncherWindow;
    startCacheMonitor();
    m_launcher->setUp();
    showLoginDownloadNotices();
    connect(m_launcher, &LauncherWindow::loginPageLoaded, this, [] { checkClientVersion(); });
    connect(m_launcher, &LauncherWindow::finished, this, &NormalStart::launcherFinished);
    ensureInstalled();
    m_launcher->show();
}

void NormalStart::showLoginDownloadNotices()
{
    // The login panel saves no download: its refusals are told until the main window, which shows
    // the profile's notices from then on, takes over. (The notifier opens the session bus: made
    // only when there is something to tell.)
    connect(PageDownloads::of(clientWebProfile()), &PageDownloads::notice, this,
            [this](const QString& text) {
                if (m_mainWindow)
                    return;
                if (!m_loginNotifier) {
                    m_loginNotifier = new DesktopNotifier(nullptr, this);
                    m_loginNotifier->setIcon(
                        QImage(Res::resourcePath(Res::Kind::Icon, Res::IDI_MAIN_ICON)));
                }
                m_loginNotifier->notify(Texts::windowTitle(), text);
            });
}

void NormalStart::launcherFinished(LauncherWindow::Outcome outcome)
{
    if (outcome == LauncherWindow::Outcome::ExitConfirmed) {
        end();
        return;
    }
    m_mainWindow = new MainWindow;
    connect(m_mainWindow, &MainWindow::runEnded, this, &NormalStart::end);
    m_mainWindow->initialise(m_launcher->gameUrl(), m_launcher);
    m_mainWindow->show();
}

void NormalStart::end()
{
    QCoreApplication::exit(0);
}
