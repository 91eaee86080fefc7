#include "web/clientpage.h"

#include "platform/debugsink.h"
#include "platform/urlopener.h"
#include "web/newwindowgate.h"
#include "web/renderercrashhandler.h"
#include "web/webprofile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {

// Any world above the main one is isolated from the page's scripts.
constexpr quint32 kObserverWorld = 0x636c6b;

// A fresh secret per page: the observer's reports start with it, so a page that writes to its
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

ClientPage::ClientPage(Options options, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile ? profile : clientWebProfile(), parent)
    , m_options(std::move(options))
    , m_policy(m_options.role)
{
    applyPageRules(this, [this](const QUrl& origin) {
        return m_notifications && m_policy.allowsNotifications(origin);
    });
    refuseScriptWindows(this);
    if (!m_options.scrollBars)
        settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    if (m_options.reportsClicks)
        observeClicks();

    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (showsDocument(info))
            emit documentCompleted(url().toString(QUrl::FullyEncoded));
    });
    connect(
        this, &QWebEnginePage::newWindowRequested, this, [](QWebEngineNewWindowRequest& request) {
            // Never adopted, so nothing opens inside; the user's browser shows it instead.
            if (passesNewWindowGate(request))
                Platform::openUrlExternally(request.requestedUrl().toString(QUrl::FullyEncoded));
        });
    m_crashHandler = new RendererCrashHandler(
        this, m_options.name, [this] { return m_address; }, m_options.retryHint);
}

void ClientPage::setAddress(const QString& url)
{
    m_address = url;
    if (m_options.role == NavigationPolicy::Role::Game)
        m_policy.setSites(MakerSites::forClient(QUrl(url)));
}

void ClientPage::navigate(const QString& url)
{
    setAddress(url);
    load(QUrl(url));
}

void ClientPage::refresh()
{
    // Reloading the error page itself would only show it again.
    if (m_crashHandler->retryAfterErrorPage())
        return;
    triggerAction(QWebEnginePage::Reload);
}

void ClientPage::presentNotifications()
{
    m_notifications = true;
    profile()->setNotificationPresenter(
        [page = QPointer<ClientPage>(this)](std::unique_ptr<QWebEngineNotification> notification) {
            if (page)
                page->onNotification(std::move(notification));
        });
}

void ClientPage::onNotification(std::unique_ptr<QWebEngineNotification> notification)
{
    // Granted to the maker's sites only; a grant the engine still remembers for another origin
    // (or another page on the profile) shows nothing.
    if (!m_policy.allowsNotifications(notification->origin())) {
        Platform::debugOutput(
            QStringLiteral("通知未显示:%1").arg(notification->origin().toString()));
        return;
    }
    QWebEngineNotification* arrived = notification.release();
    arrived->setParent(this);
    emit notificationArrived(arrived);
}

bool ClientPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    const NavigationPolicy::Verdict verdict = m_policy.judge(url, type, isMainFrame);
    emit navigationRequested(address);
    switch (verdict) {
    case NavigationPolicy::Verdict::Load:
        return true;
    case NavigationPolicy::Verdict::HandOff:
        emit gameAddressReached(address);
        return false;
    case NavigationPolicy::Verdict::OpenExternally:
        Platform::openUrlExternally(address);
        return false;
    case NavigationPolicy::Verdict::Refuse:
        break;
    }
    return false;
}

bool ClientPage::showsDocument(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        return true;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // The engine's own error page (the server could not be reached), or the server's page
        // that came with an HTTP error status. A load that failed without either shows nothing.
        return info.isErrorPage() ||
               info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
    case QWebEngineLoadingInfo::LoadStartedStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus: // cancelled or replaced: nothing new shows
        break;
    }
    return false;
}

void ClientPage::observeClicks()
{
    const QString token = newToken();
    m_clickPrefix = token + u':';
    QWebEngineScript script;
    script.setName(QStringLiteral("click-observer"));
    script.setWorldId(kObserverWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(observerSource(token));
    scripts().insert(script);
}

void ClientPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                          const QString& message, int lineNumber,
                                          const QString& sourceID)
{
    if (m_clickPrefix.isEmpty() || !message.startsWith(m_clickPrefix)) {
        QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
        return;
    }
    const QJsonArray report =
        QJsonDocument::fromJson(QStringView(message).mid(m_clickPrefix.size()).toUtf8()).array();
    if (report.size() != 1 || !report.at(0).isString())
        return;
    const QString href = report.at(0).toString();
    Platform::debugOutput(QStringLiteral("单击事件:%1").arg(href));
    emit linkClicked(href);
}
