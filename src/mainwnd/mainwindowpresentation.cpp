// The main window's presentations and the game window's place, which follows them.
#include "mainwnd/hotkeys.h"
#include "mainwnd/mainwindow.h"

#include "mainwnd/gameview.h"
#include "mainwnd/logcategory.h"
#include "mainwnd/titlebar.h"
#include "platform/windowsystem.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <QWindowStateChangeEvent>

struct MainWindow::LayoutBatch
{
    explicit LayoutBatch(MainWindow* window)
        : m_window(window)
    {
        ++m_window->m_layoutDepth;
    }
    ~LayoutBatch()
    {
        if (--m_window->m_layoutDepth == 0)
            m_window->flushChildResize();
    }
    LayoutBatch(const LayoutBatch&) = delete;
    LayoutBatch& operator=(const LayoutBatch&) = delete;

private:
    MainWindow* m_window;
};

void MainWindow::applyPresentation(Presentation target)
{
    LayoutBatch batch(this);
    if (target != Presentation::FullScreen && m_state.pageFullScreen) {
        // Marked first: the page's answer comes back through followPageFullScreen().
        m_state.pageFullScreen = false;
        if (m_gameView)
            m_gameView->page()->leaveFullScreen();
    }
    if (target == Presentation::FullScreen) {
        zoom();
        setGeometry(screenRect());
        // Over panels and docks too: the window manager keeps ordinary windows off them. (After
        // the size: a size set later would take the state back.)
        setWindowState(windowState() | Qt::WindowFullScreen);
        layoutGameView(true);
        m_titleBar->hide();
        repaint();
        m_state.fullScreen = true;
        return;
    }
    if (m_state.fullScreen) {
        m_state.fullScreen = false;
        setWindowState(windowState() & ~Qt::WindowFullScreen);
    }
    m_state.maximized = target == Presentation::Maximized;
    if (m_state.maximized) {
        zoom();
        fitToWorkArea();
    } else {
        unzoom();
        layoutGameView(false);
    }
    m_titleBar->setMaximized(m_state.maximized);
    m_titleBar->show();
}

void MainWindow::followPageFullScreen(bool on)
{
    if (on == m_state.pageFullScreen)
        return;
    if (!on) {
        m_state.pageFullScreen = false;
        // Back to what it was; in the full screen of F11 it stays.
        if (m_state.fullScreen && m_state.beforePage != Presentation::FullScreen)
            applyPresentation(m_state.beforePage);
        return;
    }
    m_state.beforePage = m_state.fullScreen  ? Presentation::FullScreen
                         : m_state.maximized ? Presentation::Maximized
                                             : Presentation::Restored;
    m_state.pageFullScreen = true;
    if (!m_state.fullScreen)
        applyPresentation(Presentation::FullScreen);
}

Presentation MainWindow::presentationAfterFullScreen() const
{
    if (m_state.pageFullScreen && m_state.beforePage != Presentation::FullScreen)
        return m_state.beforePage;
    return Presentation::Maximized;
}

void MainWindow::zoom()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!m_state.zoomed)
        m_state.restoredGeometry = geometry();
    m_state.zoomed = true;
    m_titleBar->setDraggable(false);
}

void MainWindow::unzoom()
{
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        return;
    }
    if (m_state.zoomed) {
        m_state.zoomed = false;
        m_titleBar->setDraggable(true);
        setGeometry(m_state.restoredGeometry);
    }
    refitAfterTaskbarRestore();
}

void MainWindow::refitAfterTaskbarRestore()
{
    if (m_state.maximized || m_state.fullScreen)
        m_refitTimer.start();
}

void MainWindow::changeEvent(QEvent* event)
{
    SkinWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        // Taken at once on activation: a key pressed as the window comes to the front may be
        // handled before any deferred call. The deactivation can come before the window counts as
        // hidden: that is decided afterwards.
        if (isActiveWindow()) {
            m_hotKeys->registerKeys();
            focusGame();
        }
        QTimer::singleShot(0, this, [this] { updateHotKeys(); });
    } else if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if ((change->oldState() & Qt::WindowMinimized) && !isMinimized()) {
            // Restored by the window manager, the window is still marked (by the toolkit) to
            // start minimised: hidden by the boss key, it would come back minimised from the tray.
            Platform::WindowSystem::instance().setInitialStateNormal(Platform::WindowId(winId()));
            refitAfterTaskbarRestore();
        }
    }
}

QRect MainWindow::workArea() const
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

QRect MainWindow::screenRect() const
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect();
}

void MainWindow::fitToWorkArea()
{
    LayoutBatch batch(this);
    setGeometry(workArea());
    // A window manager that does not publish its work area leaves the screen's size as the work
    // area, and weston's XWayland one places a window asked for at (0, 0) wherever it likes: its
    // own maximise puts the window on the real work area. (After the size: a size set later
    // takes the state back.)
    if (!Platform::WindowSystem::instance().windowManagerPublishesWorkArea())
        setWindowState(windowState() | Qt::WindowMaximized);
    layoutGameView(false);
    m_titleBar->update();
}

void MainWindow::layoutGameView(bool full)
{
    if (m_gameView) {
        QRect r = rect();
        if (!full)
            r.setTop(r.top() + TitleBar::kHeight);
        m_gameView->setGeometry(r);
        if (m_pageNotice)
            m_pageNotice->setGeometry(r);
    }
    if (m_gameChildWindow == 0)
        return;
    m_pendingChildResize = full;
    if (m_layoutDepth == 0)
        flushChildResize();
}

void MainWindow::flushChildResize(bool evenBeforeTheFrameHasItsSize)
{
    if (!m_pendingChildResize || m_gameChildWindow == 0)
        return;
    // The game window sizes itself from this window's size on the X server: told before the
    // window manager has applied the new size, it would take the old one.
    const QSize size =
        windowHandle() ? windowHandle()->size() * windowHandle()->devicePixelRatio() : QSize();
    if (!evenBeforeTheFrameHasItsSize && !m_gameChild->frameHasSize(size)) {
        if (!m_frameSizeWait.isActive())
            m_frameSizeWait.start();
        return;
    }
    m_frameSizeWait.stop();
    const bool full = *m_pendingChildResize;
    m_pendingChildResize.reset();
    const Platform::WindowId child = m_gameChildWindow;
    m_gameChild->sendResize(child, full, [this, child](bool answered) {
        if (!answered)
            forgetGameChild(child);
    });
}

void MainWindow::forgetGameChild(Platform::WindowId child)
{
    // A game window that registered after the message went stays.
    if (m_gameChildWindow == child && child != 0) {
        m_gameChildWindow = 0;
        m_pendingChildResize.reset();
        m_frameSizeWait.stop();
        qCWarning(lcMainWnd).noquote()
            << QStringLiteral("game window %1 did not answer and is no longer told anything")
                   .arg(child);
    }
}
