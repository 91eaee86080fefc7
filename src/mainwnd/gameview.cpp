#include "mainwnd/gameview.h"

#include "mainwnd/pagedialogbox.h"
#include "res/strings.h"
#include "web/loadwatchdog.h"
#include "web/pagedownloads.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

namespace {

ClientPage::Options gamePage()
{
    ClientPage::Options options;
    options.role = NavigationPolicy::Role::Game;
    options.name = Texts::gamePageName();
    options.retryHint = Texts::gamePageRecoveryHint();
    options.reportsClicks = true;
    return options;
}

} // namespace

GameView::GameView(QWidget* parent, QWebEngineProfile* profile)
    : QWebEngineView(parent)
    , m_page(new ClientPage(gamePage(), profile, this))
{
    setObjectName(QStringLiteral("gameView"));
    setPage(m_page);
    connect(m_page, &ClientPage::linkClicked, this, &GameView::linkClicked);
    connect(m_page, &ClientPage::notificationArrived, this, &GameView::notificationArrived);
    PageDownloads::of(m_page->profile())->savesFor(m_page);
    m_page->dialogs()->setAsker(pageDialogAsker(this));
    // The player's time on a question of the page's is not the server's: a watched load waits,
    // and the watch starts afresh after the answer, unless the player chose to stay on the page
    // (the reload that asked then never starts).
    connect(m_page->dialogs(), &PageDialogs::opened, this, [this] {
        m_watchHeld = m_watchdog && m_watchdog->isWatching();
        if (m_watchHeld)
            m_watchdog->stop();
    });
    connect(m_page->dialogs(), &PageDialogs::closed, this, [this](PageDialog::Kind kind, bool ok) {
        if (m_watchHeld && !(kind == PageDialog::Kind::Leave && !ok))
            m_watchdog->start();
        m_watchHeld = false;
    });

    // Escape gives the screen back as in a browser; the engine leaves that to its host. Watched
    // only meanwhile: otherwise Escape is the game's.
    connect(m_page, &ClientPage::fullScreenChanged, this, [this](bool on) {
        if (on)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    });
}

void GameView::navigate(const QString& url)
{
    m_page->navigate(url);
    startWatch();
}

void GameView::refresh()
{
    // A stopped load may have left nothing to reload (its first answer never came): the game
    // address is loaded afresh.
    if (m_loadStopped)
        m_page->navigate(m_page->address());
    else
        m_page->refresh();
    startWatch();
}

void GameView::watchLoading(std::chrono::milliseconds timeout)
{
    if (!m_watchdog) {
        m_watchdog = new LoadWatchdog(m_page, LoadWatchdog::Shown::WhenParsed, timeout);
        connect(m_watchdog, &LoadWatchdog::timedOut, this, [this] {
            m_page->triggerAction(QWebEnginePage::Stop);
            m_loadStopped = true;
            emit loadTimedOut();
        });
    }
    m_watchdog->setTimeout(timeout);
}

void GameView::startWatch()
{
    m_loadStopped = false;
    // An empty address asks for nothing that could fail to come.
    if (m_watchdog && !m_page->address().isEmpty())
        m_watchdog->start();
}

bool GameView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QWebEngineView::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto* widget = qobject_cast<const QWidget*>(watched);
    // The key as the page's widget gets it (whether or not the toolkit counts the window as
    // active yet), taken whole: press, repeats and release.
    if (key->key() != Qt::Key_Escape ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !widget ||
        (widget != this && !isAncestorOf(widget)) || !m_page->isFullScreen())
        return QWebEngineView::eventFilter(watched, event);
    if (type == QEvent::KeyPress && !key->isAutoRepeat())
        QMetaObject::invokeMethod(m_page, &ClientPage::leaveFullScreen, Qt::QueuedConnection);
    return true;
}

GameView::~GameView()
{
    // The page goes before the view it renders into.
    delete m_page;
}

bool GameView::event(QEvent* event)
{
    // A menu asked of the view window itself shows nothing. The page's own menu reaches
    // contextMenuEvent directly and stays.
    if (event->type() == QEvent::ContextMenu) {
        event->accept();
        return true;
    }
    return QWebEngineView::event(event);
}
