#include "mainwnd/mainwindow.h"

#include "mainwnd/busyoverlay.h"
#include "mainwnd/desktopnotifier.h"
#include "mainwnd/gameview.h"
#include "mainwnd/hotkeys.h"
#include "mainwnd/sessionshare.h"
#include "mainwnd/titlebar.h"
#include "mainwnd/trayicon.h"
#include "mainwnd/webnotices.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "res/resources.h"
#include "res/strings.h"
#include "skin/picturebutton.h"
#include "web/browsercache.h"
#include "web/pagedownloads.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QWebEnginePage>

MainWindow::MainWindow(QWidget* parent)
    : SkinWindow(parent)
    , m_gameChild(makeGameChildLink())
    , m_startFreshClient([] {
        // Silent: this client ends either way, as the player asked.
        static_cast<void>(Platform::startProcess(Platform::executablePath()));
    })
{
    // No caption or border of the system's; the taskbar can still minimise and restore it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setObjectName(QStringLiteral("mainWindow"));
    // How the desktop and tests tell it from the launcher.
    setWindowRole(QStringLiteral("corvalin-main"));

    m_titleBar = new TitleBar(this);
    connect(m_titleBar, &TitleBar::doubleClicked, this, [this] {
        applyPresentation(m_state.zoomed ? Presentation::Restored : Presentation::Maximized);
    });
    const std::pair<TitleBar::Control, void (MainWindow::*)()> commands[] = {
        {TitleBar::CloseButton, &MainWindow::confirmExit},
        {TitleBar::MaximizeButton, &MainWindow::maximize},
        {TitleBar::RestoreButton, &MainWindow::restore},
        {TitleBar::MinimizeButton, &MainWindow::minimize},
        {TitleBar::ServerButton, &MainWindow::changeServer},
        {TitleBar::BossKeyButton, &MainWindow::hideForBossKey},
        {TitleBar::FullScreenButton, &MainWindow::enterFullScreen},
        {TitleBar::RefreshButton, &MainWindow::refreshGame},
        {TitleBar::ClearCacheButton, &MainWindow::cleanCache},
    };
    for (const auto& [control, slot] : commands)
        connect(m_titleBar->button(control), &QPushButton::clicked, this, slot);

    m_frameSizeWait.setSingleShot(true);
    m_frameSizeWait.setInterval(kFrameSizeWaitMs);
    connect(&m_frameSizeWait, &QTimer::timeout, this, [this] { flushChildResize(true); });

    m_refitTimer.setSingleShot(true);
    m_refitTimer.setInterval(kRefitDelayMs);
    // Back from the taskbar in full screen, it covers the screen again.
    connect(&m_refitTimer, &QTimer::timeout, this, [this] {
        if (m_state.fullScreen)
            applyPresentation(Presentation::FullScreen);
        else
            fitToWorkArea();
    });

    m_hotKeys = new HotKeys(this);
    connect(m_hotKeys, &HotKeys::activated, this, &MainWindow::onHotKey);
}

MainWindow::~MainWindow()
{
    delete m_hotKeys;
    m_hotKeys = nullptr;
    if (m_trayIconAdded)
        removeTrayIcon();
    delete m_gameView;
    m_gameView = nullptr;
    delete m_closedLauncher;
}

void MainWindow::setGameChildLink(std::unique_ptr<GameChildLink> link)
{
    m_gameChild = link ? std::move(link) : std::make_unique<NoGameChildLink>();
}

void MainWindow::endRun()
{
    m_ended = true;
    hide();
    emit runEnded();
}

bool MainWindow::initialise(const QString& gameUrl, QWidget* closedLauncher)
{
    m_state.minimizedByButton = false;
    setWindowTitle(Texts::windowTitle());
    resize(kRestoredWidth, kRestoredHeight);

    // An empty address is used as it is.
    m_gameUrl = gameUrl;
    m_closedLauncher = closedLauncher;

    const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize);
    const QIcon icon(
        QIcon(Res::resourcePath(Res::Kind::Icon, Res::IDI_MAIN_ICON)).pixmap(iconSize, iconSize));
    setWindowIcon(icon);
    createTrayIcon();
    m_trayIcon->setIcon(icon);
    m_trayIcon->setToolTip(windowTitle());
    m_trayIcon->show();
    m_trayIconAdded = true;
    m_notifier->setIcon(QImage(Res::resourcePath(Res::Kind::Icon, Res::IDI_MAIN_ICON)));

    m_titleBar->loadPictures();

    m_gameView = new GameView(this);
    m_gameView->setGeometry(QRect());
    m_gameView->show();
    // The page's notifications become the desktop's; a click on one brings the window back.
    connect(m_gameView, &GameView::notificationArrived, new WebNotices(m_notifier, this),
            &WebNotices::present);
    m_gameView->presentNotifications();
    // What became of the downloads of the profile's pages, the game page's and any other.
    connect(PageDownloads::of(m_gameView->page()->profile()), &PageDownloads::notice, this,
            &MainWindow::showNotice);
    connect(m_gameView->page(), &ClientPage::fullScreenChanged, this,
            &MainWindow::followPageFullScreen);
    createPageNotice();
    m_gameView->watchLoading(m_pageLoadTimeout);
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
    applyPresentation(Presentation::Maximized);

    m_overlay = new BusyOverlay(this);
    m_overlay->hide();
    m_cacheCleaning = new CacheCleaning(this);
    connect(m_cacheCleaning, &CacheCleaning::cacheCleaned, m_overlay, &BusyOverlay::hideOverlay);

    // After the presentation: the game window's sound switch lives on this window's X window,
    // and a window manager that takes a window's state when it is created (weston's XWayland
    // one) must not see it created at the restored size.
    applyPlayerSettings();
    // A game window of another process takes the player's session from here before it loads.
    new SessionShare(m_gameView->page()->profile(), m_gameView->page(), Platform::WindowId(winId()),
                     m_gameView->makerSites(), this);
    // Game windows of other processes register from here on; the window's keys are its own
    // also while one of them holds the keyboard.
    m_gameChild->setFrameKeys(m_hotKeys->bindings().frameKeys());
    m_gameChild->listen(Platform::WindowId(winId()),
                        [this](Platform::WindowId child) { return attachGameWindow(child); });
    m_gameChild->watchFrameSize([this] {
        if (m_frameSizeWait.isActive())
            QTimer::singleShot(0, this, [this] { flushChildResize(); });
    });
    return true;
}

void MainWindow::maximize()
{
    m_state.minimizedByButton = false;
    applyPresentation(Presentation::Maximized);
}

void MainWindow::restore()
{
    m_state.minimizedByButton = false;
    applyPresentation(Presentation::Restored);
}

void MainWindow::minimize()
{
    m_state.minimizedByButton = true;
    showMinimized();
}

void MainWindow::enterFullScreen()
{
    m_state.minimizedByButton = false;
    applyPresentation(Presentation::FullScreen);
}

void MainWindow::leaveFullScreen()
{
    if (m_state.fullScreen)
        applyPresentation(presentationAfterFullScreen());
}

void MainWindow::refreshGame()
{
    reloadGamePage();
    if (m_gameChildWindow != 0)
        m_gameChild->postRefresh(m_gameChildWindow);
}

void MainWindow::reloadGamePage()
{
    if (!m_gameView)
        return;
    m_pageNotice->hide();
    m_gameView->refresh();
}

void MainWindow::createPageNotice()
{
    m_pageNotice = new QLabel(this);
    m_pageNotice->setObjectName(QStringLiteral("pageNotice"));
    m_pageNotice->setTextFormat(Qt::RichText);
    m_pageNotice->setAlignment(Qt::AlignCenter);
    m_pageNotice->setWordWrap(true);
    m_pageNotice->setAutoFillBackground(true);
    m_pageNotice->setStyleSheet(QStringLiteral("QLabel{background:#fff;color:#333;padding:40px}"));
    m_pageNotice->hide();
    connect(m_gameView, &GameView::loadTimedOut, this, [this] {
        m_pageNotice->setText(QStringLiteral("<h2>%1</h2><p>%2</p><p>%3%4</p><p>%5</p>")
                                  .arg(Texts::gamePageStalledTitle(),
                                       Texts::pageStalledExplanation(), Texts::pageFailedAddress(),
                                       m_gameView->page()->address().toHtmlEscaped(),
                                       Texts::gamePageRecoveryHint()));
        m_pageNotice->setGeometry(m_gameView->geometry());
        m_pageNotice->raise();
        m_pageNotice->show();
    });
    // A document that completes after all (the page's own doing) is not covered.
    connect(m_gameView->page(), &ClientPage::documentCompleted, m_pageNotice, &QWidget::hide);
}

void MainWindow::cleanCache()
{
    // The overlay first, then the worker, whose end hides it.
    if (m_overlay)
        m_overlay->showOver(this);
    if (m_cacheCleaning)
        startCacheCleanWorker(m_cacheCleaning, m_cleaningWork);
}

qintptr MainWindow::attachGameWindow(Platform::WindowId child)
{
    m_gameChildWindow = child;
    return 0;
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    SkinWindow::resizeEvent(event);
    m_titleBar->setGeometry(0, 0, width(), TitleBar::kHeight);
    layoutGameView(m_state.fullScreen);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // The accelerator's F5 does nothing of its own: the hot key refreshes.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier)
        return;
    SkinWindow::keyPressEvent(event);
}

void MainWindow::closeRequested()
{
    confirmExit();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A close asked by the window system asks the exit question first. Either way the close
    // itself leaves full screen and never closes the window.
    SkinWindow::closeEvent(event);
    if (!m_ended)
        leaveFullScreen();
}

void MainWindow::closeGameChild(std::function<void()> then)
{
    const Platform::WindowId child = m_gameChildWindow;
    if (child == 0) {
        then();
        return;
    }
    m_gameChild->sendClose(child, [this, child, then = std::move(then)](bool answered) {
        if (!answered) {
            forgetGameChild(child);
            then();
            return;
        }
        // A moment for the game window to go before the frame goes on.
        QTimer::singleShot(kGameChildClosePauseMs, this, then);
    });
}

void MainWindow::confirmExit()
{
    if (m_ended || !askToExit())
        return;
    m_ended = true;
    if (m_trayIconAdded)
        removeTrayIcon();
    closeGameChild([this] { endRun(); });
}

void MainWindow::changeServer()
{
    if (m_ended)
        return;
    if (!ask(Texts::changeServerTitle(), Texts::confirmChangeServer()))
        return;
    m_ended = true;
    hide();
    closeGameChild([this] {
        if (m_startFreshClient)
            m_startFreshClient();
        endRun();
    });
}
