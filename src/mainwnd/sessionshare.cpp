#include "mainwnd/sessionshare.h"

#include "install/installpaths.h"
#include "platform/debugsink.h"
#include "platform/process.h"
#include "web/cookiejournal.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSet>
#include <QStandardPaths>
#include <QTimeZone>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QtEndian>

#include <optional>

namespace {

// Each message is a 4-byte big-endian length followed by that many bytes of JSON.
constexpr qsizetype kMaxRequestBytes = 64 * 1024;
constexpr qsizetype kMaxAnswerBytes = 64 * 1024 * 1024;

QByteArray framed(const QJsonObject& object)
{
    const QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray message(4, '\0');
    qToBigEndian(quint32(payload.size()), message.data());
    return message + payload;
}

// The next whole message from `buffer` (taken out of it); nullopt while it is still incomplete.
// `tooLarge` is set when the announced length passes `limit`.
std::optional<QJsonObject> takeMessage(QByteArray& buffer, qsizetype limit, bool& tooLarge)
{
    tooLarge = false;
    if (buffer.size() < 4)
        return std::nullopt;
    const qsizetype length = qFromBigEndian<quint32>(buffer.constData());
    if (length > limit) {
        tooLarge = true;
        return std::nullopt;
    }
    if (buffer.size() < 4 + length)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(buffer.mid(4, length));
    buffer.remove(0, 4 + length);
    return document.object();
}

QJsonObject cookieToJson(const QNetworkCookie& cookie)
{
    QJsonObject o{
        {QStringLiteral("name"), QString::fromLatin1(cookie.name().toBase64())},
        {QStringLiteral("value"), QString::fromLatin1(cookie.value().toBase64())},
        {QStringLiteral("domain"), cookie.domain()},
        {QStringLiteral("path"), cookie.path()},
        {QStringLiteral("secure"), cookie.isSecure()},
        {QStringLiteral("httpOnly"), cookie.isHttpOnly()},
        {QStringLiteral("sameSite"), int(cookie.sameSitePolicy())},
    };
    if (!cookie.isSessionCookie())
        o.insert(QStringLiteral("expires"), cookie.expirationDate().toMSecsSinceEpoch());
    return o;
}

std::optional<QNetworkCookie> cookieFromJson(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    const QByteArray name =
        QByteArray::fromBase64(o.value(QStringLiteral("name")).toString().toLatin1());
    const QString domain = o.value(QStringLiteral("domain")).toString();
    if (name.isEmpty() || domain.isEmpty())
        return std::nullopt;
    QNetworkCookie cookie(
        name, QByteArray::fromBase64(o.value(QStringLiteral("value")).toString().toLatin1()));
    cookie.setDomain(domain);
    cookie.setPath(o.value(QStringLiteral("path")).toString(QStringLiteral("/")));
    cookie.setSecure(o.value(QStringLiteral("secure")).toBool());
    cookie.setHttpOnly(o.value(QStringLiteral("httpOnly")).toBool());
    const int sameSite = o.value(QStringLiteral("sameSite")).toInt();
    if (sameSite >= int(QNetworkCookie::SameSite::Default) &&
        sameSite <= int(QNetworkCookie::SameSite::Strict))
        cookie.setSameSitePolicy(QNetworkCookie::SameSite(sameSite));
    if (o.contains(QStringLiteral("expires")))
        cookie.setExpirationDate(QDateTime::fromMSecsSinceEpoch(
            qint64(o.value(QStringLiteral("expires")).toDouble()), QTimeZone::utc()));
    return cookie;
}

QJsonObject sessionToJson(const SharedSession& session)
{
    QJsonArray cookies;
    for (const QNetworkCookie& cookie : session.cookies)
        cookies.append(cookieToJson(cookie));
    QJsonObject answer{{QStringLiteral("cookies"), cookies}};
    if (!session.storageOrigin.isEmpty()) {
        QJsonArray items;
        for (const auto& [key, value] : session.storage)
            items.append(QJsonArray{key, value});
        answer.insert(QStringLiteral("storage"),
                      QJsonObject{{QStringLiteral("origin"), session.storageOrigin},
                                  {QStringLiteral("items"), items}});
    }
    return answer;
}

// The storage snapshot a page script reported, when it is of the origin of `gameUrl`.
void takeStorage(SharedSession& session, const QJsonObject& storage, const QUrl& gameUrl)
{
    const QString origin = storage.value(QStringLiteral("origin")).toString();
    if (!sameWebOrigin(QUrl(origin), gameUrl))
        return;
    session.storageOrigin = origin;
    for (const QJsonValue& item : storage.value(QStringLiteral("items")).toArray()) {
        const QJsonArray pair = item.toArray();
        if (pair.size() == 2 && pair.at(0).isString() && pair.at(1).isString())
            session.storage.append({pair.at(0).toString(), pair.at(1).toString()});
    }
}

SharedSession sessionFromJson(const QJsonObject& answer, const QUrl& gameUrl)
{
    SharedSession session;
    for (const QJsonValue& value : answer.value(QStringLiteral("cookies")).toArray()) {
        if (const auto cookie = cookieFromJson(value))
            session.cookies.append(*cookie);
    }
    takeStorage(session, answer.value(QStringLiteral("storage")).toObject(), gameUrl);
    return session;
}

// Reads the whole localStorage of the page's origin. It runs in a script world of its own, where
// the page's scripts cannot replace what it uses.
const QString kStorageSnapshot = QStringLiteral(R"JS((function () {
    try {
        var s = window.localStorage, items = [];
        for (var i = 0; i < s.length; ++i) {
            var k = s.key(i);
            items.push([k, s.getItem(k)]);
        }
        return JSON.stringify({origin: location.origin, items: items});
    } catch (e) {
        return null;
    }
})())JS");

// A display's name without its screen number, in letters, digits and '_': ":0.0" and ":0" name
// one server.
QString displayTag()
{
    QString display = qEnvironmentVariable("DISPLAY");
    const qsizetype colon = display.lastIndexOf(u':');
    if (const qsizetype dot = display.indexOf(u'.', colon < 0 ? 0 : colon); colon >= 0 && dot > 0)
        display.truncate(dot);
    QString tag;
    for (const QChar c : display)
        tag += c.unicode() < 128 && c.isLetterOrNumber() ? c : QChar(u'_');
    return tag.isEmpty() ? QStringLiteral("none") : tag;
}

QByteArray cookieKey(const QNetworkCookie& cookie)
{
    QString domain = cookie.domain();
    if (domain.startsWith(u'.'))
        domain.remove(0, 1);
    return cookie.name() + '\n' + domain.toUtf8() + '\n' + cookie.path().toUtf8();
}

} // namespace

// One connection on the frame's side: a request within kRequestTimeoutMs, then the answer, with
// the page's storage when it comes within kStorageTimeoutMs.
class SessionShare::Exchange final : public QObject
{
public:
    Exchange(SessionShare* share, QLocalSocket* socket)
        : QObject(socket)
        , m_share(share)
        , m_socket(socket)
    {
        connect(socket, &QLocalSocket::readyRead, this, &Exchange::OnReadyRead);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_asked)
                Answer();
            else
                m_socket->abort();
        });
        if (!isGameWindowOfOurs()) {
            // Nothing is read and nothing is sent.
            m_socket->abort();
            return;
        }
        m_timer.start(kRequestTimeoutMs);
        OnReadyRead();
    }

private:
    bool isGameWindowOfOurs() const
    {
        const Platform::SocketPeer peer = Platform::socketPeer(m_socket->socketDescriptor());
        if (peer.known && peer.sameUser) {
            for (const QString& executable : m_share->m_executables) {
                if (Platform::runsExecutable(peer.pid, executable))
                    return true;
            }
        }
        Platform::debugOutput(QStringLiteral("session refused to process %1: not a game window "
                                             "of this client\r\n")
                                  .arg(peer.pid));
        return false;
    }

    void OnReadyRead()
    {
        if (m_asked)
            return;
        m_buffer += m_socket->readAll();
        bool tooLarge = false;
        const std::optional<QJsonObject> request =
            takeMessage(m_buffer, kMaxRequestBytes, tooLarge);
        if (!request && !tooLarge)
            return;
        if (tooLarge || !request->value(QStringLiteral("game")).isString()) {
            // Not a request of ours: no answer.
            m_timer.stop();
            m_socket->abort();
            return;
        }
        m_asked = true;
        m_gameUrl = QUrl(request->value(QStringLiteral("game")).toString());
        QWebEnginePage* page = m_share->m_page;
        if (!page || !sameWebOrigin(page->url(), m_gameUrl)) {
            Answer();
            return;
        }
        m_timer.start(kStorageTimeoutMs);
        QPointer<Exchange> self(this);
        page->runJavaScript(
            kStorageSnapshot, QWebEngineScript::ApplicationWorld, [self](const QVariant& result) {
                if (!self || self->m_answered)
                    return;
                self->m_storage = QJsonDocument::fromJson(result.toString().toUtf8()).object();
                self->Answer();
            });
    }

    void Answer()
    {
        if (m_answered)
            return;
        m_answered = true;
        m_timer.stop();
        SharedSession session;
        if (const CookieJournal* journal = CookieJournal::of(m_share->m_profile)) {
            for (const QNetworkCookie& cookie : journal->cookies()) {
                QString domain = cookie.domain();
                if (domain.startsWith(u'.'))
                    domain.remove(0, 1);
                if (m_share->m_sites.containsHost(domain))
                    session.cookies.append(cookie);
            }
        }
        takeStorage(session, m_storage, m_gameUrl);
        m_socket->write(framed(sessionToJson(session)));
        // Closes once everything is written.
        m_socket->disconnectFromServer();
        Platform::debugOutput(
            QStringLiteral("session handed to a game window: %1 cookies, %2 storage items\r\n")
                .arg(session.cookies.size())
                .arg(session.storage.size()));
    }

    SessionShare* m_share;
    QLocalSocket* m_socket;
    QByteArray m_buffer;
    QTimer m_timer;
    bool m_asked = false;
    bool m_answered = false;
    QUrl m_gameUrl;
    QJsonObject m_storage;
};

SessionShare::SessionShare(QWebEngineProfile* profile, QWebEnginePage* gamePage,
                           Platform::WindowId frame, MakerSites sites, QObject* parent)
    : QObject(parent)
    , m_profile(profile)
    , m_page(gamePage)
    , m_sites(std::move(sites))
{
    const QString self = Platform::executablePath();
    if (!self.isEmpty())
        m_executables = {self, installedExecutable(self)};
    const QString name = serverName(frame);
    if (name.isEmpty())
        return;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left behind by a frame that did not end normally: its name holds this window's id,
    // which no other running frame has.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        Platform::debugOutput(QStringLiteral("session for game windows not served: %1\r\n")
                                  .arg(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            new Exchange(this, socket);
    });
}

SessionShare::~SessionShare() = default;

bool SessionShare::isListening() const
{
    return m_server && m_server->isListening();
}

QString SessionShare::serverName(Platform::WindowId frame)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return runtime + QStringLiteral("/corvalin-session-%1-%2").arg(displayTag()).arg(frame);
}

FrameSession fetchFrameSession(Platform::WindowId frame, const QUrl& gameUrl, int timeoutMs)
{
    FrameSession result;
    const QString name = SessionShare::serverName(frame);
    if (name.isEmpty())
        return result;

    QLocalSocket socket;
    QEventLoop loop;
    QByteArray buffer;
    std::optional<QJsonObject> answer;
    bool connected = false;
    const auto read = [&] {
        buffer += socket.readAll();
        bool tooLarge = false;
        if (!answer)
            answer = takeMessage(buffer, kMaxAnswerBytes, tooLarge);
        if (answer || tooLarge)
            loop.quit();
    };
    QObject::connect(&socket, &QLocalSocket::connected, &loop, [&] {
        connected = true;
        socket.write(framed(QJsonObject{{QStringLiteral("game"), gameUrl.toString()}}));
    });
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, read);
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToServer(name);
    // Nothing listens there (no such socket, or one left behind): the client is not running.
    if (socket.state() != QLocalSocket::UnconnectedState)
        loop.exec();
    if (!answer && socket.bytesAvailable() > 0)
        read();
    socket.abort();

    if (answer) {
        result.outcome = FrameSession::Outcome::Answered;
        result.session = sessionFromJson(*answer, gameUrl);
    } else if (connected) {
        result.outcome = FrameSession::Outcome::NoAnswer;
    }
    return result;
}

bool seedCookies(QWebEngineProfile* profile, const QList<QNetworkCookie>& cookies, int timeoutMs)
{
    if (cookies.isEmpty())
        return true;
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    {
        // The store takes cookies only once the profile's network side runs, which the profile's
        // first page load starts. A blank page of its own starts it and leaves no trace in the
        // game page's history.
        QWebEnginePage starter(profile);
        QObject::connect(&starter, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        starter.load(QUrl(QStringLiteral("about:blank")));
        loop.exec();
    }

    QWebEngineCookieStore* store = profile->cookieStore();
    QSet<QByteArray> pending;
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, &loop,
                     [&](const QNetworkCookie& cookie) {
                         if (pending.remove(cookieKey(cookie)) && pending.isEmpty())
                             loop.quit();
                     });
    for (QNetworkCookie cookie : cookies) {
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
        pending.insert(cookieKey(expected));
        store->setCookie(cookie, origin);
    }
    if (const qint64 left = timeoutMs - elapsed.elapsed(); !pending.isEmpty() && left > 0) {
        QTimer::singleShot(left, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return pending.isEmpty();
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

bool sameWebOrigin(const QUrl& a, const QUrl& b)
{
    const QString scheme = a.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const int port = scheme == QLatin1String("https") ? 443 : 80;
    return a.isValid() && b.isValid() && scheme == b.scheme().toLower() && !a.host().isEmpty() &&
           a.host() == b.host() && a.port(port) == b.port(port);
}
