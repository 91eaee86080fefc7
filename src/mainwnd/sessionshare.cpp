#include "mainwnd/sessionshare.h"

#include "install/installpaths.h"
#include "mainwnd/logcategory.h"
#include "platform/process.h"
#include "web/cookiejournal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <optional>

using namespace SessionWire;

namespace {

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
        qCWarning(lcMainWnd).noquote()
            << QStringLiteral("session refused to process %1: not a game window "
                              "of this client")
                   .arg(peer.pid);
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
        // Only the maker's storage leaves the client, whatever address the request names.
        if (!page || !m_share->m_sites.contains(m_gameUrl) ||
            !sameWebOrigin(page->url(), m_gameUrl)) {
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
        qCDebug(lcMainWnd).noquote()
            << QStringLiteral("session handed to a game window: %1 cookies, %2 storage items")
                   .arg(session.cookies.size())
                   .arg(session.storage.size());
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
        qCWarning(lcMainWnd).noquote() << QStringLiteral("session for game windows not served: %1")
                                              .arg(m_server->errorString());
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
