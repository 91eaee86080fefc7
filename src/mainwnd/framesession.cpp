#include "mainwnd/framesession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

using namespace SessionWire;

namespace {

QByteArray cookieKey(const QNetworkCookie& cookie)
{
    QString domain = cookie.domain();
    if (domain.startsWith(u'.'))
        domain.remove(0, 1);
    return cookie.name() + '\n' + domain.toUtf8() + '\n' + cookie.path().toUtf8();
}

} // namespace

FrameSessionRequest::FrameSessionRequest(GameWndHandle frame, const QUrl& gameUrl, int timeoutMs,
                                         QObject* parent)
    : QObject(parent)
    , m_gameUrl(gameUrl)
{
    const QString name = socketName(frame);
    if (name.isEmpty()) {
        finish();
        return;
    }
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::connected, this, [this] {
        m_connected = true;
        m_socket->write(framed(QJsonObject{{QStringLiteral("game"), m_gameUrl.toString()}}));
    });
    connect(m_socket, &QLocalSocket::readyRead, this, &FrameSessionRequest::read);
    connect(m_socket, &QLocalSocket::disconnected, this, &FrameSessionRequest::finish);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &FrameSessionRequest::finish);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &FrameSessionRequest::finish);
    m_deadline.start(timeoutMs);
    m_socket->connectToServer(name);
    // Nothing listens there (no such socket, or one left behind): the client is not running.
    if (m_socket->state() == QLocalSocket::UnconnectedState)
        finish();
}

FrameSessionRequest::~FrameSessionRequest() = default;

void FrameSessionRequest::read()
{
    if (m_finished)
        return;
    m_buffer += m_socket->readAll();
    bool tooLarge = false;
    if (!m_answer)
        m_answer = takeMessage(m_buffer, kMaxAnswerBytes, tooLarge);
    if (m_answer || tooLarge)
        finish();
}

void FrameSessionRequest::finish()
{
    if (m_finished)
        return;
    if (m_socket && !m_answer && m_socket->bytesAvailable() > 0)
        read();
    // read() may have finished already.
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    if (m_socket)
        m_socket->abort();

    FrameSession result;
    if (m_answer) {
        result.outcome = FrameSession::Outcome::Answered;
        result.session = sessionFromJson(*m_answer, m_gameUrl);
    } else if (m_connected) {
        result.outcome = FrameSession::Outcome::NoAnswer;
    }
    // Also when it ends within the constructor: the caller connects to it afterwards.
    QMetaObject::invokeMethod(
        this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
}

CookieSeeding::CookieSeeding(QWebEngineProfile* profile, QList<QNetworkCookie> cookies,
                             int timeoutMs, QObject* parent)
    : QObject(parent)
    , m_profile(profile)
    , m_cookies(std::move(cookies))
{
    if (m_cookies.isEmpty() || !profile) {
        finish();
        return;
    }
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_cookiesSet)
            finish();
        else
            setCookies();
    });
    m_deadline.start(timeoutMs);
    // The store takes cookies only once the profile's network side runs, which the profile's
    // first page load starts. A blank page of its own starts it and leaves no trace in the game
    // page's history.
    m_starter = new QWebEnginePage(profile, this);
    connect(m_starter, &QWebEnginePage::loadFinished, this, [this] {
        // Not from within the page's own signal: the page goes first.
        QMetaObject::invokeMethod(this, &CookieSeeding::setCookies, Qt::QueuedConnection);
    });
    m_starter->load(QUrl(QStringLiteral("about:blank")));
}

// The page must not outlive its profile, which its owner may destroy right after this.
CookieSeeding::~CookieSeeding()
{
    delete m_starter;
}

void CookieSeeding::setCookies()
{
    if (m_cookiesSet || m_finished)
        return;
    m_cookiesSet = true;
    delete m_starter;
    m_starter = nullptr;
    if (!m_profile) {
        finish();
        return;
    }

    QWebEngineCookieStore* store = m_profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
        if (m_pending.remove(cookieKey(cookie)) && m_pending.isEmpty())
            finish();
    });
    for (QNetworkCookie cookie : std::as_const(m_cookies)) {
        // A domain cookie keeps its domain. A host's own cookie is set for its host alone: given
        // as a domain, it would reach the host's subdomains as well.
        QString host = cookie.domain();
        if (host.startsWith(u'.'))
            host.remove(0, 1);
        else
            cookie.setDomain(QString());
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        QUrl origin;
        origin.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
        origin.setHost(host);
        origin.setPath(cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path());
        if (!origin.isValid() || host.isEmpty())
            continue;
        QNetworkCookie expected = cookie;
        expected.setDomain(host);
        m_pending.insert(cookieKey(expected));
        store->setCookie(cookie, origin);
    }
    // Past the time limit already, the store gets no time of its own.
    if (m_pending.isEmpty() || !m_deadline.isActive())
        finish();
}

void CookieSeeding::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    if (m_profile)
        disconnect(m_profile->cookieStore(), nullptr, this, nullptr);
    const bool allTaken = m_pending.isEmpty();
    QMetaObject::invokeMethod(
        this, [this, allTaken] { emit finished(allTaken); }, Qt::QueuedConnection);
}

void seedStorage(QWebEnginePage* page, const SharedSession& session)
{
    if (!page || session.storageOrigin.isEmpty() || session.storage.isEmpty())
        return;
    QJsonArray items;
    for (const auto& [key, value] : session.storage)
        items.append(QJsonArray{key, value});
    const QByteArray seed =
        QJsonDocument(QJsonObject{{QStringLiteral("origin"), session.storageOrigin},
                                  {QStringLiteral("items"), items}})
            .toJson(QJsonDocument::Compact);
    QWebEngineScript script;
    script.setName(QStringLiteral("session-storage"));
    // A world of its own: the page's scripts never see the items of another origin's document.
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QStringLiteral(R"JS((function () {
    var seed = %1;
    if (location.origin !== seed.origin)
        return;
    try {
        for (var i = 0; i < seed.items.length; ++i) {
            if (window.localStorage.getItem(seed.items[i][0]) === null)
                window.localStorage.setItem(seed.items[i][0], seed.items[i][1]);
        }
    } catch (e) {
    }
})();)JS")
                             .arg(QString::fromUtf8(seed)));
    page->scripts().insert(script);

    // Once a document of that origin has loaded, the script has done its work.
    auto* done = new QObject(page);
    const QUrl origin(session.storageOrigin);
    QObject::connect(page, &QWebEnginePage::loadFinished, done,
                     [page, script, origin, done](bool ok) {
                         if (!ok || !sameWebOrigin(page->url(), origin))
                             return;
                         page->scripts().remove(script);
                         done->deleteLater();
                     });
}
