#include "mainwnd/gameview.h"

#include "res/strings.h"

#include <QEvent>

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
