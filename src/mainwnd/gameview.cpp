#include "mainwnd/gameview.h"

#include "platform/debugsink.h"
#include "platform/urlopener.h"
#include "web/newwindowgate.h"
#include "web/pagerules.h"
#include "web/renderercrashhandler.h"
#include "web/webprofile.h"

#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineNotification>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <functional>

namespace {

// A fresh secret per view: the observer's reports start with it, so a page that writes to its
// own console cannot pass for the observer.
QString newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    for (quint32 w : words)
        token += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return token;
}

// Runs once per document, in every frame. Listens where a document-level click handler would:
// the click is neither cancelled nor stopped. The enclosing link's address (resolved against the
// document) is reported as a one-element JSON array after the token.
QString observerSource(const QString& token)
{
    return QStringLiteral(R"JS((function () {
    var prefix = '%1:';
    var report = console.log.bind(console);
    var stringify = JSON.stringify;
    document.addEventListener('click', function (event) {
        for (var el = event.target; el && el.nodeType === 1; el = el.parentElement) {
            if (el.tagName === 'a' || el.tagName === 'A') {
                var href = el.getAttribute('href');
                if (href === null) {
                    href = '';
                } else {
                    try { href = new URL(href, document.baseURI).href; } catch (e) {}
                }
                report(prefix + stringify([href]));
                return;
            }
        }
    }, false);
})();)JS")
        .arg(token);
}

} // namespace

class GameView::Page final : public QWebEnginePage
{
public:
    Page(QWebEngineProfile* profile, QObject* parent, std::function<void(const QString&)> onClick)
        : QWebEnginePage(profile, parent)
        , m_prefix(newToken() + u':')
        , m_onClick(std::move(onClick))
    {
        applyPageRules(this, [this](const QUrl& origin) {
            return m_notifications && m_policy.allowsNotifications(origin);
        });
        QWebEngineScript script;
        script.setName(QStringLiteral("click-observer"));
        script.setWorldId(kObserverWorld);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setRunsOnSubFrames(true);
        script.setSourceCode(observerSource(m_prefix.chopped(1)));
        scripts().insert(script);
    }

    NavigationPolicy& policy() { return m_policy; }
    const NavigationPolicy& policy() const { return m_policy; }
    void allowNotifications() { m_notifications = true; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        switch (m_policy.judge(url, type, isMainFrame)) {
        case NavigationPolicy::Verdict::Load:
            return true;
        case NavigationPolicy::Verdict::OpenExternally:
            Platform::openUrlExternally(url.toString(QUrl::FullyEncoded));
            return false;
        case NavigationPolicy::Verdict::Refuse:
        case NavigationPolicy::Verdict::HandOff:
            break;
        }
        return false;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override
    {
        if (!message.startsWith(m_prefix)) {
            QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
            return;
        }
        const QJsonArray report =
            QJsonDocument::fromJson(QStringView(message).mid(m_prefix.size()).toUtf8()).array();
        if (report.size() == 1 && report.at(0).isString())
            m_onClick(report.at(0).toString());
    }

private:
    const QString m_prefix;
    std::function<void(const QString&)> m_onClick;
    NavigationPolicy m_policy{NavigationPolicy::Role::Game};
    bool m_notifications = false;
};

GameView::GameView(QWidget* parent, QWebEngineProfile* profile)
    : QWebEngineView(parent)
{
    setObjectName(QStringLiteral("MyWebBrowser"));
    auto* page = new Page(profile ? profile : clientWebProfile(), this,
                          [this](const QString& href) { onDocumentClick(href); });
    setPage(page);
    m_page = page;
    refuseScriptWindows(page);
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                // Not adopted, so nothing opens inside.
                if (passesNewWindowGate(request))
                    onNewWindow(request.requestedUrl().toString(QUrl::FullyEncoded));
            });
    m_crashHandler = new RendererCrashHandler(
        page, QStringLiteral("游戏页面"), [this] { return m_gameUrl; },
        QStringLiteral("按 F5 重新载入。"));
}

GameView::~GameView()
{
    // The page goes before the view it renders into.
    delete page();
}

void GameView::navigate(const QString& url)
{
    m_gameUrl = url;
    // The game's own site joins the maker's: the game may live on another host than its portal.
    m_page->policy().setSites(MakerSites::forClient(QUrl(url)));
    page()->load(QUrl(url));
}

const MakerSites& GameView::makerSites() const
{
    return m_page->policy().sites();
}

void GameView::presentNotifications()
{
    m_page->allowNotifications();
    m_page->profile()->setNotificationPresenter(
        [view = QPointer<GameView>(this)](std::unique_ptr<QWebEngineNotification> notification) {
            if (view)
                view->onNotification(std::move(notification));
        });
}

void GameView::onNotification(std::unique_ptr<QWebEngineNotification> notification)
{
    // Granted to the maker's sites only; a grant the engine still remembers for another origin
    // (or another page on the profile) shows nothing.
    if (!m_page->policy().allowsNotifications(notification->origin())) {
        Platform::debugOutput(
            QStringLiteral("通知未显示:%1\r\n").arg(notification->origin().toString()));
        return;
    }
    QWebEngineNotification* arrived = notification.release();
    arrived->setParent(this);
    emit notificationArrived(arrived);
}

void GameView::refresh()
{
    // Reloading the error page itself would only show it again.
    if (m_crashHandler && m_crashHandler->retryAfterErrorPage())
        return;
    page()->triggerAction(QWebEnginePage::Reload);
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

void GameView::onNewWindow(const QString& url)
{
    Platform::openUrlExternally(url);
}

void GameView::onDocumentClick(const QString& href)
{
    Platform::debugOutput(QStringLiteral("单击事件:%1\r\n").arg(href));
    emit linkClicked(href);
}
