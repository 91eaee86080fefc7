#include "mainwnd/mainwindow.h"

#include "mainwnd/busyoverlay.h"
#include "mainwnd/gameview.h"
#include "mainwnd/hotkeys.h"
#include "mainwnd/sessionshare.h"
#include "platform/debugsink.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/windowmessages.h"
#include "res/resources.h"
#include "res/strings.h"
#include "skin/gdiplusbitmap.h"
#include "skin/memdc.h"
#include "skin/picturebutton.h"
#include "skin/pictures.h"
#include "skin/skinmessagebox.h"
#include "web/browsercache.h"
#include "web/commandevent.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWebEnginePage>
#include <QWindow>

namespace {

constexpr int kControlOrder[] = {1001, 1008, 1002, 1017, 1003, 1007, 1005, 1004, 1011, 1021, 1030};

struct TitleButton
{
    int id;
    int normal, hover, pressed;
    const char16_t* tooltip;
    int fromRight; // x = client right - fromRight
    int width, height;
};

// In the order their pictures are loaded.
constexpr TitleButton kTitleButtons[] = {
    {1001, Pictures::CloseNormal, Pictures::CloseHover, Pictures::ClosePressed, nullptr, 28, 28,
     26},
    {1008, Pictures::MaximiseNormal, Pictures::MaximiseHover, Pictures::MaximisePressed, nullptr,
     57, 28, 26},
    {1002, Pictures::RestoreNormal, Pictures::RestoreHover, Pictures::RestorePressed, nullptr, 57,
     28, 26},
    {1003, Pictures::MinimiseNormal, Pictures::MinimiseHover, Pictures::MinimisePressed, nullptr,
     86, 28, 26},
    {1007, Pictures::ServerNormal, Pictures::ServerHover, Pictures::ServerPressed,
     u"选择新的服务器", 522, 59, 24},
    {1005, Pictures::BossKeyNormal, Pictures::BossKeyHover, Pictures::BossKeyPressed,
     u"老板键（快捷键F10）", 294, 97, 24},
    {1004, Pictures::FullScreenNormal, Pictures::FullScreenHover, Pictures::FullScreenPressed,
     u"全屏/取消全屏（快捷键F11）", 192, 85, 24},
    {1021, Pictures::RefreshNormal, Pictures::RefreshHover, Pictures::RefreshPressed, u"刷新", 458,
     78, 24},
    {1030, Pictures::ClearCacheNormal, Pictures::ClearCacheHover, Pictures::ClearCachePressed,
     u"清除缓存", 384, 85, 24},
};

constexpr int kTitleButtonTop = 3;

struct TrayItem
{
    int id;
    const char16_t* text;
};

constexpr TrayItem kTrayMenu[] = {
    {MainWindow::ID_TRAY_TOGGLE, u"隐藏/显示(F10)"},
    {MainWindow::ID_TRAY_CLEARCACHE, u"清理缓存"},
    {MainWindow::ID_TRAY_EXIT, u"退出"},
};

// The pause after a game window has been told to close, before the frame goes on.
constexpr unsigned long kGameChildClosePauseMs = 50;

} // namespace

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

MainWindow::MainWindow(QWidget* parent)
    : QDialog(parent)
    , m_gameChild(makeGameChildLink())
    , m_startFreshClient([] { Platform::startProcess(Platform::executablePath()); })
{
    // No caption or border of the system's; the taskbar can still minimise and restore it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setObjectName(QStringLiteral("101"));
    // How the desktop and tests tell it from the launcher.
    setWindowRole(QStringLiteral("corvalin-main"));

    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const int id = kControlOrder[i];
        auto* button = new PictureButton(this);
        button->setObjectName(QString::number(id));
        button->setAutoDefault(false);
        button->setDefault(false);
        connect(button, &QPushButton::clicked, this, [this, id] { onCommand(id); });
        m_buttons[i] = button;
    }
    // 1002 starts hidden; 1011 and 1017 never get pictures or places and stay out of the way.
    button(IDC_BTN_RESTORE)->hide();
    button(IDC_BTN_UNUSED_1011)->hide();
    button(IDC_BTN_UNUSED_1017)->hide();

    m_frameSizeWait.setSingleShot(true);
    m_frameSizeWait.setInterval(kFrameSizeWaitMs);
    connect(&m_frameSizeWait, &QTimer::timeout, this, [this] { flushChildResize(true); });

    m_refitTimer.setSingleShot(true);
    m_refitTimer.setInterval(kRefitDelayMs);
    connect(&m_refitTimer, &QTimer::timeout, this, [this] { fitToWorkArea(); });

    m_hotKeys = std::make_unique<HotKeys>(this, [this](int id) { onHotKey(id); });
}

MainWindow::~MainWindow()
{
    m_hotKeys.reset();
    if (m_trayIconAdded)
        removeTrayIcon();
    delete m_trayMenu;
    delete m_gameView;
    m_gameView = nullptr;
    delete m_closedLauncher;
}

void MainWindow::setGameChildLink(std::unique_ptr<GameChildLink> link)
{
    m_gameChild = link ? std::move(link) : std::make_unique<NoGameChildLink>();
}

PictureButton* MainWindow::button(int id) const
{
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        if (kControlOrder[i] == id)
            return m_buttons[i];
    }
    return nullptr;
}

int MainWindow::doModal()
{
    onInitDialog();
    return run();
}

int MainWindow::run()
{
    if (m_ended)
        return 0;
    // The message box closing while this window is hidden must not count as the last window
    // closed: only the end call finishes the run.
    const bool quitOnClose = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    show();
    const int code = QApplication::exec();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnClose);
    return code;
}

void MainWindow::endRun(int code)
{
    m_ended = true;
    hide();
    QCoreApplication::exit(code);
}

bool MainWindow::onInitDialog()
{
    m_minimizedByButton = 0;
    setWindowTitle(Res::loadString(Res::IDS_WINDOW_TEXT));
    resize(kRestoredWidth, kRestoredHeight);

    // The launcher's end code does not matter; an empty address is used as it is.
    if (m_launcher) {
        LaunchOutcome outcome = m_launcher();
        m_gameUrl = outcome.gameUrl;
        m_closedLauncher = outcome.closedLauncher;
    }

    const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize);
    const QIcon icon(
        QIcon(Res::resourcePath(Res::Kind::Icon, Res::IDI_MAIN_ICON)).pixmap(iconSize, iconSize));
    setWindowIcon(icon);
    addTrayIcon(icon, windowTitle());

    setupTitleButtons();

    m_titleLeft = loadPngImage(Pictures::TitleLeft);
    m_titleMiddle = loadPngImage(Pictures::TitleMiddle);
    m_titleRight = loadPngImage(Pictures::TitleRight);

    m_gameView = new GameView(this);
    m_gameView->setGeometry(QRect());
    m_gameView->show();
    m_gameView->navigate(m_gameUrl);
    // The closed launcher's login page keeps its renderer process alive until the game page has
    // one: the engine runs one renderer per site, so the game page starts in that running process
    // instead of waiting for a new one. Connected first, so that the heap release below sees the
    // launcher's memory freed.
    if (m_gameUrl.isEmpty())
        delete m_closedLauncher;
    else
        connect(m_gameView->page(), &QWebEnginePage::loadFinished, this,
                [this] { delete m_closedLauncher; });
    // The heap keeps what it frees: by the time the game page is in, what the launcher and its
    // page used (a reload: the previous document) still counts against the process.
    connect(m_gameView->page(), &QWebEnginePage::loadFinished, this, [](bool ok) {
        if (ok)
            Platform::releaseFreedMemory();
    });

    // Centred: the rectangle a restore returns to.
    const QRect work = workArea();
    setGeometry(work.x() + (work.width() - kRestoredWidth) / 2,
                work.y() + (work.height() - kRestoredHeight) / 2, kRestoredWidth, kRestoredHeight);

    {
        LayoutBatch batch(this);
        sysMaximize();
        m_maximized = true;
        fitToWorkArea();
        layoutTitleButtons();
        button(IDC_BTN_MAXIMIZE)->hide();
        button(IDC_BTN_RESTORE)->show();
        invalidateStrip();
    }

    m_overlay = new BusyOverlay(this);
    m_overlay->createWindow();
    m_overlay->hide();

    // A game window of another process takes the player's session from here before it loads.
    new SessionShare(m_gameView->page()->profile(), m_gameView->page(), GameWndHandle(winId()),
                     this);
    // Game windows of other processes register from here on.
    m_gameChild->listen(GameWndHandle(winId()),
                        [this](GameWndHandle child) { return onGameWndAttach(child); });
    m_gameChild->watchFrameSize([this] {
        if (m_frameSizeWait.isActive())
            QTimer::singleShot(0, this, [this] { flushChildResize(); });
    });
    return true;
}

void MainWindow::setupTitleButtons()
{
    for (const TitleButton& b : kTitleButtons) {
        PictureButton* button = this->button(b.id);
        button->loadStateImages(b.normal, b.hover, b.pressed);
        if (b.tooltip)
            button->setTooltipText(QString::fromUtf16(b.tooltip), true);
    }
}

void MainWindow::customEvent(QEvent* event)
{
    // Commands sent from other threads (the cache worker's) arrive as events.
    if (event->type() == CommandEvent::type())
        onCommand(static_cast<CommandEvent*>(event)->id());
    else
        QDialog::customEvent(event);
}

void MainWindow::onCommand(int id)
{
    switch (id) {
    case IDC_BTN_MAXIMIZE:
        maximize();
        break;
    case IDC_BTN_RESTORE:
        restore();
        break;
    case IDC_BTN_MINIMIZE:
        m_minimizedByButton = 1;
        showMinimized();
        break;
    case IDC_BTN_FULLSCREEN:
        enterFullScreen(true);
        break;
    case IDCANCEL:
        if (m_fullScreen)
            leaveFullScreen(true);
        break;
    case IDC_BTN_REFRESH:
        refreshGame();
        break;
    case IDC_BTN_BOSSKEY:
        hideForBossKey();
        break;
    case IDC_BTN_CLEARCACHE:
    case ID_TRAY_CLEARCACHE:
        // The overlay first, then the worker; it ends with ID_CACHE_CLEANED.
        if (m_overlay)
            m_overlay->showOver(this);
        startCacheCleanWorker(this);
        break;
    case ID_CACHE_CLEANED:
        if (m_overlay)
            m_overlay->hideOverlay();
        break;
    case IDC_BTN_CLOSE:
    case ID_TRAY_EXIT:
        confirmExit();
        break;
    case IDC_BTN_SERVER:
        changeServer();
        break;
    case ID_TRAY_TOGGLE:
        toggleVisibility();
        break;
    case ID_ACCEL_F5:
    default:
        break;
    }
}

qintptr MainWindow::onGameWndAttach(GameWndHandle child)
{
    m_gameChildWindow = child;
    return 0;
}

void MainWindow::forgetGameChild(GameWndHandle child)
{
    // A registration that came in while the send waited stays.
    if (m_gameChildWindow == child && child != 0) {
        m_gameChildWindow = 0;
        m_pendingChildResize.reset();
        m_frameSizeWait.stop();
        Platform::debugOutput(
            QStringLiteral("game window %1 did not answer and is no longer told anything\r\n")
                .arg(child));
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

void MainWindow::sysMaximize()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!m_sysZoomed)
        m_restoredRect = geometry();
    m_sysZoomed = true;
}

void MainWindow::sysRestore()
{
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        return;
    }
    if (m_sysZoomed) {
        m_sysZoomed = false;
        setGeometry(m_restoredRect);
    }
    onSysRestore();
}

void MainWindow::onSysRestore()
{
    // Back from the taskbar in the maximised presentation: fit again once the system is done.
    if (m_maximized)
        m_refitTimer.start();
}

void MainWindow::layoutGameView(bool full)
{
    if (m_gameView) {
        QRect r = rect();
        if (!full)
            r.setTop(r.top() + kStripHeight);
        m_gameView->setGeometry(r);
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
    const GameWndHandle child = m_gameChildWindow;
    if (!m_gameChild->sendResize(child, full))
        forgetGameChild(child);
}

void MainWindow::fitToWorkArea()
{
    LayoutBatch batch(this);
    setGeometry(workArea());
    layoutGameView(false);
    invalidateStrip();
}

void MainWindow::layoutTitleButtons()
{
    const int right = rect().right() + 1;
    for (const TitleButton& b : kTitleButtons)
        button(b.id)->setGeometry(right - b.fromRight, kTitleButtonTop, b.width, b.height);
}

void MainWindow::showTitleButtons(bool show)
{
    for (const TitleButton& b : kTitleButtons)
        button(b.id)->setVisible(show);
}

void MainWindow::invalidateStrip()
{
    update(QRect(0, 0, width(), kStripHeight));
}

void MainWindow::maximize()
{
    LayoutBatch batch(this);
    sysMaximize();
    m_minimizedByButton = 0;
    m_maximized = true;
    layoutTitleButtons();
    button(IDC_BTN_MAXIMIZE)->hide();
    button(IDC_BTN_RESTORE)->show();
    fitToWorkArea();
}

void MainWindow::restore()
{
    LayoutBatch batch(this);
    m_minimizedByButton = 0;
    m_maximized = false;
    sysRestore();
    layoutTitleButtons();
    layoutGameView(false);
    button(IDC_BTN_MAXIMIZE)->show();
    button(IDC_BTN_RESTORE)->hide();
    update(QRect(0, 0, kRestoredWidth, kStripHeight));
}

void MainWindow::enterFullScreen(bool fromButton)
{
    LayoutBatch batch(this);
    if (fromButton)
        m_minimizedByButton = 0;
    sysMaximize();
    setGeometry(screenRect());
    // Over panels and docks too: the window manager keeps ordinary windows off them. (After the
    // size: a size set later would take the state back.)
    setWindowState(windowState() | Qt::WindowFullScreen);
    layoutGameView(true);
    showTitleButtons(false);
    repaint();
    m_fullScreen = true;
}

void MainWindow::leaveFullScreen(bool fromCancel)
{
    LayoutBatch batch(this);
    m_fullScreen = false;
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    sysMaximize();
    m_maximized = true;
    fitToWorkArea();
    layoutTitleButtons();
    showTitleButtons(true);
    button(IDC_BTN_MAXIMIZE)->hide();
    button(IDC_BTN_RESTORE)->show();
    if (fromCancel)
        invalidateStrip();
}

void MainWindow::refreshGame()
{
    if (m_gameView)
        m_gameView->refresh();
    if (m_gameChildWindow != 0)
        m_gameChild->postRefresh(m_gameChildWindow);
}

void MainWindow::reject()
{
    onCommand(IDCANCEL);
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (!m_titleLeft || !m_titleMiddle || !m_titleRight || m_fullScreen)
        return;
    const QImage& left = *m_titleLeft;
    const QImage& middle = *m_titleMiddle;
    const QImage& right = *m_titleRight;

    QPainter target(this);
    const QRect strip(0, 0, width(), kStripHeight);
    CMyMemDC dc(&target, strip);
    QPainter* p = dc.painter();
    // Each piece is tiled from its own top-left corner.
    p->drawTiledPixmap(QRect(0, 0, left.width(), left.height()), QPixmap::fromImage(left));
    const int middleWidth = strip.width() - right.width() - left.width();
    if (middleWidth > 0)
        p->drawTiledPixmap(QRect(left.width(), 0, middleWidth, middle.height()),
                           QPixmap::fromImage(middle));
    p->drawTiledPixmap(QRect(strip.width() - right.width(), 0, right.width(), right.height()),
                       QPixmap::fromImage(right));
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutGameView(m_fullScreen);
    // The buttons hang from the right edge; keep them there when the size arrives late.
    layoutTitleButtons();
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    // The maximised and the full-screen window stay where they are.
    m_dragPending = event->button() == Qt::LeftButton && !m_sysZoomed;
    m_dragging = false;
    m_dragOffset = event->globalPosition().toPoint() - pos();
    QDialog::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    // The move starts once the pointer really moves, so that a double-click stays one; from then
    // on the window follows the pointer from where it was pressed. (A window manager's move loop
    // started at the press would swallow the double-click, started later it loses the way made.)
    const QPoint now = event->globalPosition().toPoint();
    if (m_dragPending && (event->buttons() & Qt::LeftButton) &&
        (now - pos() - m_dragOffset).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragPending = false;
        m_dragging = true;
    }
    if (m_dragging && (event->buttons() & Qt::LeftButton) && !m_sysZoomed)
        move(now - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragPending = false;
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_dragPending = false;
    m_dragging = false;
    if (event->button() == Qt::LeftButton) {
        LayoutBatch batch(this);
        if (m_sysZoomed) {
            m_maximized = false;
            sysRestore();
            layoutTitleButtons();
            layoutGameView(false);
            button(IDC_BTN_MAXIMIZE)->show();
            button(IDC_BTN_RESTORE)->hide();
            update(QRect(0, 0, kRestoredWidth, kStripHeight));
        } else {
            sysMaximize();
            m_maximized = true;
            fitToWorkArea();
            layoutTitleButtons();
            button(IDC_BTN_MAXIMIZE)->hide();
            button(IDC_BTN_RESTORE)->show();
            invalidateStrip();
        }
    }
    QDialog::mouseDoubleClickEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Never the dialog's OK or cancel.
        event->ignore();
        return;
    case Qt::Key_F5:
        if (event->modifiers() == Qt::NoModifier) {
            onCommand(ID_ACCEL_F5);
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    // A close asked by the window manager is the system close: the exit question first. Either
    // way the close itself is the cancel command.
    if (event->spontaneous())
        confirmExit();
    if (!m_ended)
        onCommand(IDCANCEL);
}

void MainWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        // The deactivation can come before the window counts as hidden: decide afterwards.
        QTimer::singleShot(0, this, [this] { updateHotKeys(); });
    } else if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if ((change->oldState() & Qt::WindowMinimized) && !isMinimized()) {
            // Restored by the window manager, the window is still marked (by the toolkit) to
            // start minimised: hidden by the boss key, it would come back minimised from the tray.
            if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
                Platform::setInitialStateNormal(x11->connection(), Platform::WindowId(winId()));
            onSysRestore();
        }
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, [this] { updateHotKeys(); });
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

void MainWindow::onHotKey(int id)
{
    switch (id) {
    case HotKeys::HOTKEY_REFRESH:
        if (!isActiveWindow())
            return;
        if (m_gameChildWindow != 0)
            m_gameChild->postRefresh(m_gameChildWindow);
        if (m_gameView)
            m_gameView->refresh();
        break;
    case HotKeys::HOTKEY_BOSS:
        toggleBossKey();
        break;
    case HotKeys::HOTKEY_FULLSCREEN:
        if (!isActiveWindow())
            return;
        if (m_fullScreen)
            leaveFullScreen(false);
        else
            enterFullScreen(false);
        break;
    default:
        break;
    }
}

void MainWindow::toggleBossKey()
{
    if (m_minimizedByButton != 0) {
        show();
        if (m_maximized)
            maximize();
        else
            restore();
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
        Platform::debugOutput(
            QStringLiteral("no system tray: the boss key minimises the window instead\r\n"));
    }
    m_minimizedByButton = 1;
    showMinimized();
}

void MainWindow::toggleVisibility()
{
    if (isVisible()) {
        hide();
        return;
    }
    // Shown as the system shows a window: in front and active, unless it stays minimised.
    show();
    if (!isMinimized()) {
        raise();
        activateWindow();
    }
}

void MainWindow::addTrayIcon(const QIcon& icon, const QString& tip)
{
    if (!m_trayIcon) {
        m_trayIcon = new QSystemTrayIcon(this);
        connect(m_trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger) {
                        // As it is: a minimised window stays minimised.
                        show();
                        if (!isMinimized()) {
                            raise();
                            activateWindow();
                        }
                    } else if (reason == QSystemTrayIcon::Context) {
                        showTrayMenu(QCursor::pos());
                    }
                });
    }
    m_trayIcon->setIcon(icon);
    m_trayIcon->setToolTip(tip);
    m_trayIcon->show();
    m_trayIconAdded = true;
}

void MainWindow::removeTrayIcon()
{
    if (m_trayIcon)
        m_trayIcon->hide();
    m_trayIconAdded = false;
}

void MainWindow::showTrayMenu(const QPoint& cursor)
{
    delete m_trayMenu;
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("151"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const TrayItem& item : kTrayMenu) {
        QAction* action = menu->addAction(QString::fromUtf16(item.text));
        action->setObjectName(QString::number(item.id));
        const int id = item.id;
        // After the menu has closed, as a command that arrives once tracking is over.
        connect(action, &QAction::triggered, this, [this, id] {
            QMetaObject::invokeMethod(
                this, [this, id] { onCommand(id); }, Qt::QueuedConnection);
        });
    }
    m_trayMenu = menu;
    if (isVisible() && !isMinimized()) {
        raise();
        activateWindow();
    }
    menu->popup(QPoint(cursor.x() - kTrayMenuOffset, cursor.y()));
}

void MainWindow::closeGameChild()
{
    if (m_gameChildWindow == 0)
        return;
    const GameWndHandle child = m_gameChildWindow;
    if (!m_gameChild->sendClose(child)) {
        forgetGameChild(child);
        return;
    }
    QThread::msleep(kGameChildClosePauseMs);
}

void MainWindow::confirmExit()
{
    SkinMessageBox box(this);
    box.setTexts(QStringLiteral("关闭提示"),
                 QStringLiteral("是否退出%1？").arg(Res::loadString(Res::IDS_WINDOW_TEXT)));
    if (box.doModal() != SkinMessageBox::IDOK)
        return;
    if (m_trayIconAdded)
        removeTrayIcon();
    closeGameChild();
    endRun(0);
}

void MainWindow::changeServer()
{
    SkinMessageBox box(this);
    box.setTexts(QStringLiteral("选服"), QStringLiteral("是否退出当前区服，重新选择新区服？"));
    if (box.doModal() != SkinMessageBox::IDOK)
        return;
    hide();
    closeGameChild();
    if (m_startFreshClient)
        m_startFreshClient();
    endRun(0);
}
