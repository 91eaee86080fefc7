// Hiding and showing the main window: the hot keys, the boss key and the tray icon.
#include "mainwnd/desktopnotifier.h"
#include "mainwnd/gameview.h"
#include "mainwnd/hotkeys.h"
#include "mainwnd/logcategory.h"
#include "mainwnd/mainwindow.h"
#include "mainwnd/trayicon.h"

#include <QAction>
#include <QTimer>

void MainWindow::showEvent(QShowEvent* event)
{
    SkinWindow::showEvent(event);
    focusGame();
    QTimer::singleShot(0, this, [this] { updateHotKeys(); });
}

void MainWindow::focusGame()
{
    if (m_gameView && !m_gameView->hasFocus() && !m_gameView->isAncestorOf(focusWidget()))
        m_gameView->setFocus(Qt::ActiveWindowFocusReason);
}

void MainWindow::updateHotKeys()
{
    // The keys exist exactly while the window is active: hidden by the boss key it gives F10 back
    // to the other programs, and the tray brings it back.
    if (isActiveWindow())
        m_hotKeys->registerKeys();
    else
        m_hotKeys->unregisterKeys();
}

void MainWindow::onHotKey(HotKey command)
{
    // The keys only arrive while the window is in front: no second check here, which the
    // toolkit's report of the activation could still lag behind.
    switch (command) {
    case HotKey::Refresh:
        if (m_gameChildWindow != 0)
            m_gameChild->postRefresh(m_gameChildWindow);
        reloadGamePage();
        break;
    case HotKey::BossKey:
        toggleBossKey();
        break;
    case HotKey::FullScreen:
        applyPresentation(m_state.fullScreen ? presentationAfterFullScreen()
                                             : Presentation::FullScreen);
        break;
    case HotKey::Screenshot:
        takeScreenshot();
        break;
    case HotKey::ZoomIn:
        zoomIn();
        break;
    case HotKey::ZoomOut:
        zoomOut();
        break;
    case HotKey::ZoomReset:
        resetZoom();
        break;
    }
}

void MainWindow::toggleBossKey()
{
    if (m_state.minimizedByButton) {
        show();
        m_state.minimizedByButton = false;
        // The page's full screen stays what it was, as it does behind the tray.
        applyPresentation(m_state.pageFullScreen ? Presentation::FullScreen
                          : m_state.maximized    ? Presentation::Maximized
                                                 : Presentation::Restored);
        raise();
        activateWindow();
        return;
    }
    if (isVisible())
        hideForBossKey();
    else
        toggleVisibility();
}

void MainWindow::hideForBossKey()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
        return;
    }
    // Hidden without a tray icon, nothing would bring the window back: the dock or taskbar can
    // restore a minimised one.
    if (!m_noTrayReported) {
        m_noTrayReported = true;
        qCDebug(lcMainWnd).noquote()
            << QStringLiteral("no system tray: the boss key minimises the window instead");
    }
    minimize();
}

void MainWindow::toggleVisibility()
{
    if (isVisible())
        hide();
    else
        showFromTray();
}

void MainWindow::showFromTray()
{
    // Shown as the system shows a window: in front and active, unless it stays minimised.
    show();
    if (!isMinimized()) {
        raise();
        activateWindow();
    }
}

void MainWindow::createTrayIcon()
{
    if (m_trayIcon)
        return;
    m_trayIcon = new TrayIcon(this);
    connect(m_trayIcon, &TrayIcon::showRequested, this, &MainWindow::showFromTray);
    connect(m_trayIcon, &TrayIcon::menuAboutToOpen, this, [this] {
        if (isVisible() && !isMinimized()) {
            raise();
            activateWindow();
        }
    });
    connect(m_trayIcon->toggleAction(), &QAction::triggered, this, &MainWindow::toggleVisibility);
    connect(m_trayIcon->clearCacheAction(), &QAction::triggered, this, &MainWindow::cleanCache);
    connect(m_trayIcon->exitAction(), &QAction::triggered, this, &MainWindow::confirmExit);
    connect(m_trayIcon->muteAction(), &QAction::triggered, this, &MainWindow::setSoundOff);
    connect(m_trayIcon->screenshotAction(), &QAction::triggered, this, &MainWindow::takeScreenshot);
    connect(m_trayIcon->autostartAction(), &QAction::triggered, this, &MainWindow::setAutostart);
    // A click on a notice brings the window back as the tray icon does.
    m_notifier = new DesktopNotifier(m_trayIcon, this);
    connect(m_notifier, &DesktopNotifier::activated, this, &MainWindow::showFromTray);
}

void MainWindow::removeTrayIcon()
{
    if (m_trayIcon)
        m_trayIcon->hide();
    m_trayIconAdded = false;
}
