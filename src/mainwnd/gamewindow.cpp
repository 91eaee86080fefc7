#include "mainwnd/gamewindow.h"

#include "mainwnd/desktopnotifier.h"
#include "mainwnd/framesession.h"
#include "mainwnd/gameview.h"
#include "mainwnd/logcategory.h"
#include "res/resources.h"
#include "res/strings.h"
#include "web/pagedialogs.h"
#include "web/pagedownloads.h"
#include "web/webprofile.h"

#include <QGuiApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWindow>

GameWindow::GameWindow(Platform::WindowId frameWnd, const QString& gameUrl, QWidget* parent)
    : SkinWindow(parent)
    , m_frameWnd(frameWnd)
    , m_gameUrl(gameUrl)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("gameWindow"));
    setWindowRole(QStringLiteral("corvalin-game"));
}

GameWindow::~GameWindow()
{
    // Its page goes before the profile it uses.
    delete m_sessionStep;
    delete m_gameView;
    m_gameView = nullptr;
    if (internalWinId())
        m_system.stopServing(Platform::WindowId(internalWinId()));
    if (m_frameWindow) {
        // Our window is the foreign one's child: it goes first.
        destroy();
        delete m_frameWindow;
    }
}

bool GameWindow::createWindow()
{
    if (!m_system.hasMessages() || m_frameWnd == 0 || !m_system.isWindow(m_frameWnd))
        return false;
    askForSession();
    return true;
}

void GameWindow::open(QWebEngineProfile* profile, const SharedSession& session)
{
    // The frame went away while the session was on its way: as the frame's watch would.
    if (!m_system.isWindow(m_frameWnd) || !initialise(profile, session))
        closeAndEnd();
}

bool GameWindow::initialise(QWebEngineProfile* profile, const SharedSession& session)
{
    const Platform::WindowId frame = m_frameWnd;

    m_gameView = new GameView(this, profile);
    m_gameView->setGeometry(QRect());
    m_gameView->show();
    showDownloadNotices();
    seedStorage(m_gameView->page(), session);
    followFrameSound();
    m_gameView->navigate(m_gameUrl);

    const std::optional<QSize> size = m_system.windowSize(frame);
    if (!size)
        return false;
    setGeometry(0, kStripHeight, size->width(), size->height() - kStripHeight);
    m_gameView->setGeometry(rect());

    const auto self = Platform::WindowId(winId());
    m_frameWindow = QWindow::fromWinId(WId(frame));
    if (!m_frameWindow)
        return false;
    windowHandle()->setParent(m_frameWindow);
    m_system.serve(self, [this](quint32 number, quint32 param1, quint32 param2) {
        return handleMessage(number, param1, param2);
    });
    m_gameView->setFocus();
    // The frame checks that the registering window is its child by then.
    syncDisplay();
    connect(m_system.send(frame, AttachMessage, self, 0), &Platform::MessageReply::finished, this,
            &GameWindow::registered);
    return true;
}

void GameWindow::registered()
{
    if (m_ended)
        return;
    m_frameWatch = m_system.watchWindow(m_frameWnd, kSoundOffProperty);
    if (!m_frameWatch) {
        closeAndEnd();
        return;
    }
    // Once the frame is gone, the game window closes as if the frame had told it to.
    connect(m_frameWatch.get(), &Platform::WindowEvents::gone, this, &GameWindow::closeAndEnd);
    connect(m_frameWatch.get(), &Platform::WindowEvents::propertyChanged, this,
            &GameWindow::followFrameSound);
    // The switch may have changed before the watch began.
    followFrameSound();
    show();
}

void GameWindow::showDownloadNotices()
{
    // Without a tray of its own, the game window's notices go to the desktop's service only. (The
    // notifier opens the session bus: made only when there is something to tell.)
    connect(PageDownloads::of(m_gameView->page()->profile()), &PageDownloads::notice, this,
            [this](const QString& text) {
                if (!m_notifier) {
                    m_notifier = new DesktopNotifier(nullptr, this);
                    m_notifier->setIcon(
                        QImage(Res::resourcePath(Res::Kind::Icon, Res::IDI_MAIN_ICON)));
                }
                m_notifier->notify(Texts::windowTitle(), text);
            });
}

void GameWindow::askForSession()
{
    auto* request = new FrameSessionRequest(m_frameWnd, QUrl(m_gameUrl), kSessionTimeoutMs, this);
    m_sessionStep = request;
    connect(request, &FrameSessionRequest::finished, this, [this, request](const FrameSession& a) {
        request->deleteLater();
        takeSession(a);
    });
}

void GameWindow::takeSession(const FrameSession& answer)
{
    if (answer.outcome == FrameSession::Outcome::NoFrame) {
        // The client is not running: its profile, as it is on disk, is free.
        qCDebug(lcMainWnd).noquote() << QStringLiteral("game window: no session from the frame");
        open(nullptr, {});
        return;
    }
    // A client of ours is running and holds its profile open: two processes on one profile's
    // storage and cache damage them. The page gets a profile of its own, kept in memory, so the
    // session never reaches the disk from here either.
    chooseBrowserRendering();
    auto* profile = new QWebEngineProfile(this);
    if (answer.outcome == FrameSession::Outcome::NoAnswer) {
        qCWarning(lcMainWnd).noquote()
            << QStringLiteral("game window: the frame gave no session in time");
        open(profile, {});
        return;
    }
    const SharedSession session = answer.session;
    auto* seeding = new CookieSeeding(profile, session.cookies, kCookieSeedTimeoutMs, this);
    m_sessionStep = seeding;
    connect(seeding, &CookieSeeding::finished, this,
            [this, seeding, profile, session](bool seeded) {
                seeding->deleteLater();
                qCDebug(lcMainWnd).noquote()
                    << QStringLiteral(
                           "game window: session from the frame: %1 cookies%2, %3 storage items")
                           .arg(session.cookies.size())
                           .arg(seeded ? QString() : QStringLiteral(" (not all taken in time)"))
                           .arg(session.storage.size());
                open(profile, session);
            });
}

void GameWindow::syncDisplay()
{
    m_system.sync();
}

qint32 GameWindow::handleMessage(quint32 number, quint32 param1, quint32 param2)
{
    Q_UNUSED(param2);
    switch (number) {
    case ResizeMessage:
        return qint32(followFrameSize(param1));
    case RefreshMessage:
        return qint32(reloadPage());
    case CloseMessage:
        closeAndEnd();
        return 0;
    default:
        return 0;
    }
}

qintptr GameWindow::followFrameSize(quintptr full)
{
    if (m_frameWnd == 0)
        return 0;
    const std::optional<QSize> size = m_system.windowSize(m_frameWnd);
    if (!size)
        return 0;
    QRect r(QPoint(0, 0), *size);
    if (full == 0)
        r.setTop(r.top() + kStripHeight);
    setGeometry(r);
    if (!isVisible())
        show();
    // Answered once the window has its place.
    syncDisplay();
    return 0;
}

void GameWindow::followFrameSound()
{
    if (!m_gameView)
        return;
    const std::optional<quint32> off = m_system.windowNumber(m_frameWnd, kSoundOffProperty);
    const bool muted = off.value_or(0) != 0;
    if (m_gameView->page()->isAudioMuted() != muted)
        m_gameView->page()->setAudioMuted(muted);
}

qintptr GameWindow::reloadPage()
{
    if (m_gameView)
        m_gameView->refresh();
    return 0;
}

void GameWindow::closeAndEnd()
{
    m_ended = true;
    // Perhaps from the watch's own signal: it goes once that is over.
    if (m_frameWatch) {
        m_frameWatch->disconnect(this);
        m_frameWatch.release()->deleteLater();
    }
    if (m_gameView && m_gameView->page()->dialogs()->isOpen()) {
        // The engine's call that asks the page's question is on the stack below: the view goes
        // with the window, once the event loops have ended.
        m_gameView->page()->dialogs()->closeOpen();
        m_gameView->hide();
    } else {
        delete m_gameView;
        m_gameView = nullptr;
    }
    // Gone from the frame before the frame goes on.
    hide();
    syncDisplay();
    // Posted, so that it also ends a loop that has not started yet (a close during the
    // registration).
    const auto end = [] {
        QCoreApplication::exit(0);
    };
    QMetaObject::invokeMethod(qApp, end, Qt::QueuedConnection);
}

void GameWindow::resizeEvent(QResizeEvent* event)
{
    SkinWindow::resizeEvent(event);
    if (m_gameView)
        m_gameView->setGeometry(rect());
}
