#include "web/clientpage.h"

#include "web/logcategory.h"
#include "web/makersites.h"
#include "web/newwindowgate.h"
#include "web/openerthrottle.h"
#include "web/pagedialogs.h"
#include "web/renderercrashhandler.h"
#include "web/webprofile.h"

#include <QClipboard>
#include <QGuiApplication>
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

// Runs once per document, in every frame, before the page's own scripts. Reports, as a JSON array
// after the token:
// - ["activation", origin] for the player's keys and presses (the events that give the engine's
//   user activation), taken on the window before any listener of the page's can see them, with
//   the origin of the frame's document;
// - ["click", href, trusted] for a click inside a link, the link's address resolved against the
//   document (empty without one), heard where a document-level click handler would: the click
//   is neither cancelled nor stopped. `trusted`: the player's own click, not a script's;
// - ["clipboard", origin, text] for the text the clipboard writer (clipboardWriterSource()) asks
//   to write while the frame has the player's activation; it cancels the writer's event then.
QString observerSource(const QString& token, const QString& clipboardEvent)
{
    return QStringLiteral(R"JS((function () {
    var prefix = '%1:';
    var report = console.log.bind(console);
    var stringify = JSON.stringify;
    var activated = function (event) {
        if (event.isTrusted)
            report(prefix + stringify(['activation', String(self.origin)]));
    };
    ['keydown', 'mousedown', 'pointerup', 'touchend'].forEach(function (type) {
        window.addEventListener(type, activated, true);
    });
    document.addEventListener('click', function (event) {
        for (var el = event.target; el && el.nodeType === 1; el = el.parentElement) {
            if (el.tagName === 'a' || el.tagName === 'A') {
                var href = el.getAttribute('href');
                if (href === null) {
                    href = '';
                } else {
                    try { href = new URL(href, document.baseURI).href; } catch (e) {}
                }
                report(prefix + stringify(['click', href, event.isTrusted]));
                return;
            }
        }
    }, false);
    // The engine asks for a pointer lock in the page's name, whichever frame wants it, and
    // without a gesture: a frame keeps one only with the player's click or key in it.
    document.addEventListener('pointerlockchange', function () {
        if (document.pointerLockElement && !navigator.userActivation.isActive)
            document.exitPointerLock();
    }, true);
    document.addEventListener('%2', function (event) {
        if (typeof event.detail !== 'string' || !navigator.userActivation.isActive)
            return;
        event.preventDefault();
        report(prefix + stringify(['clipboard', String(self.origin), event.detail]));
    }, true);
})();)JS")
        .arg(token, clipboardEvent);
}

// Runs in the page's own world of each frame of the maker's sites (`sites`, as MakerSites gives
// them), before the page's scripts: navigator.clipboard.writeText hands the text to the observer
// by an event named `clipboardEvent`, and the client writes it. Neither engine writes for the
// clipboard's API alone without letting pages read it too (or, Qt 6.4's, without a gesture and for
// every frame). The promise fails as the engine's would without the player's activation.
QString clipboardWriterSource(const QString& clipboardEvent, const QStringList& sites)
{
    return QStringLiteral(R"JS((function () {
    var clipboard = navigator.clipboard;
    var host = location.hostname;
    var ours = %2.some(function (site) {
        return host === site || host.slice(-site.length - 1) === '.' + site;
    });
    if (!clipboard || !ours)
        return;
    var dispatch = EventTarget.prototype.dispatchEvent;
    var Asked = CustomEvent;
    var Refusal = DOMException;
    var doc = document;
    var settled = Promise.resolve.bind(Promise);
    var failed = Promise.reject.bind(Promise);
    Object.defineProperty(clipboard, 'writeText', {
        configurable: true, writable: true,
        value: function writeText(text) {
            var asked = new Asked('%1', {detail: String(text), cancelable: true});
            if (!dispatch.call(doc, asked))
                return settled();
            return failed(new Refusal('Write permission denied.', 'NotAllowedError'));
        }
    });
})();)JS")
        .arg(clipboardEvent,
             QString::fromUtf8(
                 QJsonDocument(QJsonArray::fromStringList(sites)).toJson(QJsonDocument::Compact)));
}

} // namespace

ClientPage::ClientPage(Options options, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile ? profile : clientWebProfile(), parent)
    , m_options(std::move(options))
    , m_policy(m_options.role, MakerSites::forClient())
{
    applyPageRules(this, m_options.role, [this](PagePermission permission, const QUrl& origin) {
        if (permission == PagePermission::Notifications && !m_notifications)
            return false;
        const QUrl gesture = withinActivation(m_activatedAt) ? m_activatedIn : QUrl();
        return m_policy.grants({permission, origin, gesture});
    });
    refuseScriptWindows(this);
    if (m_options.role == NavigationPolicy::Role::Game)
        takeFullScreenRequests();
    if (!m_options.scrollBars)
        settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    m_clock.start();
    observePlayer();

    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (showsDocument(info))
            emit documentCompleted(url().toString(QUrl::FullyEncoded));
    });
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [](QWebEngineNewWindowRequest& request) {
                // Never adopted, so nothing opens inside; the user's browser shows it instead.
                if (passesNewWindowGate(request))
                    openForPage(request.requestedUrl().toString(QUrl::FullyEncoded));
            });
    m_crashHandler = new RendererCrashHandler(
        this, m_options.name, [this] { return m_address; }, m_options.retryHint);
    m_dialogs = new PageDialogs(this);
}

void ClientPage::setAddress(const QString& url)
{
    m_address = url;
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
        qCDebug(lcWeb).noquote()
            << QStringLiteral("通知未显示:%1").arg(notification->origin().toString());
        return;
    }
    QWebEngineNotification* arrived = notification.release();
    arrived->setParent(this);
    emit notificationArrived(arrived);
}

bool ClientPage::withinActivation(qint64 at) const
{
    return at >= 0 && m_clock.elapsed() - at <= kActivationWindowMs;
}

bool ClientPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    NavigationPolicy::Navigation navigation{url, type, isMainFrame};
    navigation.byPlayer = withinActivation(m_activatedAt);
    navigation.clickedLink =
        navigation.byPlayer && !m_clickedLink.isEmpty() && m_clickedLink == url;
    const NavigationPolicy::Verdict verdict = m_policy.judge(navigation);
    emit navigationRequested(address);
    switch (verdict) {
    case NavigationPolicy::Verdict::Load:
        return true;
    case NavigationPolicy::Verdict::HandOff:
        emit gameAddressReached(address);
        return false;
    case NavigationPolicy::Verdict::OpenExternally:
        // One click or key of the player's starts the browser once.
        m_activatedAt = -1;
        m_clickedLink.clear();
        openForPage(address);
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

void ClientPage::observePlayer()
{
    const QString token = newToken();
    m_observerPrefix = token + u':';
    // Seen by the page's scripts too; a frame that sends it itself only reaches its own observer.
    const QString clipboardEvent = QStringLiteral("clipboard-%1").arg(newToken());
    QWebEngineScript script;
    script.setName(QStringLiteral("player-observer"));
    script.setWorldId(kObserverWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(observerSource(token, clipboardEvent));
    scripts().insert(script);

    if (m_options.role == NavigationPolicy::Role::Game) {
        QWebEngineScript writer;
        writer.setName(QStringLiteral("clipboard-writer"));
        writer.setWorldId(QWebEngineScript::MainWorld);
        writer.setInjectionPoint(QWebEngineScript::DocumentCreation);
        writer.setRunsOnSubFrames(true);
        writer.setSourceCode(
            clipboardWriterSource(clipboardEvent, MakerSites::forClient().sites()));
        scripts().insert(writer);
    }

    QWebEngineScript parsed;
    parsed.setName(QStringLiteral("document-parsed"));
    parsed.setWorldId(kObserverWorld);
    parsed.setInjectionPoint(QWebEngineScript::DocumentReady);
    parsed.setRunsOnSubFrames(false);
    parsed.setSourceCode(QStringLiteral("console.log('%1:[\"parsed\"]');").arg(token));
    scripts().insert(parsed);
}

void ClientPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                          const QString& message, int lineNumber,
                                          const QString& sourceID)
{
    if (m_observerPrefix.isEmpty() || !message.startsWith(m_observerPrefix)) {
        QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
        return;
    }
    takeObserverReport(QStringView(message).mid(m_observerPrefix.size()));
}

void ClientPage::takeObserverReport(QStringView text)
{
    const QJsonArray report = QJsonDocument::fromJson(text.toUtf8()).array();
    const QString kind = report.at(0).toString();
    if (kind == QLatin1String("parsed") && report.size() == 1) {
        emit mainDocumentParsed();
        return;
    }
    if (kind == QLatin1String("activation") && report.size() == 2) {
        m_activatedAt = m_clock.elapsed();
        m_activatedIn = QUrl(report.at(1).toString());
        m_clickedLink.clear();
        emit playerActivated();
        return;
    }
    if (kind == QLatin1String("clipboard") && report.size() == 3) {
        writeClipboard(QUrl(report.at(1).toString()), report.at(2).toString());
        return;
    }
    if (kind != QLatin1String("click") || report.size() != 3 || !report.at(1).isString())
        return;
    const QString href = report.at(1).toString();
    if (report.at(2).toBool()) {
        m_activatedAt = m_clock.elapsed();
        m_clickedLink = QUrl(href);
    }
    if (!m_options.reportsClicks)
        return;
    qCDebug(lcWeb).noquote() << QStringLiteral("单击事件:%1").arg(href);
    emit linkClicked(href);
}

void ClientPage::writeClipboard(const QUrl& origin, const QString& text)
{
    const QUrl gesture = withinActivation(m_activatedAt) ? m_activatedIn : QUrl();
    if (!m_policy.grants({PagePermission::ClipboardWrite, origin, gesture})) {
        qCDebug(lcWeb).noquote()
            << QStringLiteral("权限请求已拒绝:clipboard-write %1").arg(origin.toString());
        return;
    }
    QGuiApplication::clipboard()->setText(text);
}

void ClientPage::javaScriptAlert(const QUrl& securityOrigin, const QString& message)
{
    if (!m_dialogs->hasAsker())
        return QWebEnginePage::javaScriptAlert(securityOrigin, message);
    m_dialogs->ask({PageDialog::Kind::Alert, securityOrigin, message, {}});
}

bool ClientPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& message)
{
    if (!m_dialogs->hasAsker())
        return QWebEnginePage::javaScriptConfirm(securityOrigin, message);
    if (PageDialogs::isLeaveQuestion(message))
        return m_dialogs->ask({PageDialog::Kind::Leave, securityOrigin, {}, {}}).ok;
    return m_dialogs->ask({PageDialog::Kind::Confirm, securityOrigin, message, {}}).ok;
}

bool ClientPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& message,
                                  const QString& defaultValue, QString* result)
{
    if (!m_dialogs->hasAsker())
        return QWebEnginePage::javaScriptPrompt(securityOrigin, message, defaultValue, result);
    const PageDialogAnswer answer =
        m_dialogs->ask({PageDialog::Kind::Prompt, securityOrigin, message, defaultValue});
    if (answer.ok && result)
        *result = answer.text;
    return answer.ok;
}
