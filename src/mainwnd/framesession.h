#pragma once

#include "mainwnd/gamechildlink.h"
#include "mainwnd/sessionwire.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <optional>

class QLocalSocket;
class QWebEnginePage;
class QWebEngineProfile;

// The game window's side of the session a frame of ours hands over (SessionShare).
struct FrameSession
{
    enum class Outcome
    {
        NoFrame,  // no frame of ours listens: the client is not running
        NoAnswer, // a frame of ours took the request but gave no session in time
        Answered,
    };
    Outcome outcome = Outcome::NoFrame;
    SharedSession session;
};

// Asks frame `frame` for the session of the game at `gameUrl`. Starts on construction and emits
// finished() once, from the event loop, at the latest `timeoutMs` later.
class FrameSessionRequest final : public QObject
{
    Q_OBJECT

public:
    FrameSessionRequest(GameWndHandle frame, const QUrl& gameUrl, int timeoutMs,
                        QObject* parent = nullptr);
    ~FrameSessionRequest() override;

signals:
    void finished(const FrameSession& answer);

private:
    void read();
    void finish();

    QLocalSocket* m_socket = nullptr;
    QUrl m_gameUrl;
    QTimer m_deadline;
    QByteArray m_buffer;
    std::optional<QJsonObject> m_answer;
    bool m_connected = false;
    bool m_finished = false;
};

// Puts `cookies` into `profile`'s cookie store, each for the host or domain it came from, HttpOnly
// kept. Starts on construction and emits finished() once, from the event loop: true once the
// store has taken every one, false after `timeoutMs`. The store works asynchronously, and a page
// loaded before it has taken them would go without.
class CookieSeeding final : public QObject
{
    Q_OBJECT

public:
    CookieSeeding(QWebEngineProfile* profile, QList<QNetworkCookie> cookies, int timeoutMs,
                  QObject* parent = nullptr);
    ~CookieSeeding() override;

signals:
    void finished(bool allTaken);

private:
    void setCookies();
    void finish();

    QPointer<QWebEngineProfile> m_profile;
    QList<QNetworkCookie> m_cookies;
    QWebEnginePage* m_starter = nullptr;
    QSet<QByteArray> m_pending;
    QTimer m_deadline;
    bool m_cookiesSet = false;
    bool m_finished = false;
};

// Gives `page`'s first document at the session's storage origin the session's localStorage
// items, before any script of the page runs. An item the document already has stays as it is,
// and once a document of that origin has loaded, later ones get nothing: what the game changes
// afterwards is never overwritten.
void seedStorage(QWebEnginePage* page, const SharedSession& session);
