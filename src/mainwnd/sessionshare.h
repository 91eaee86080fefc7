#pragma once

#include "mainwnd/gamechildlink.h"
#include "web/makersites.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <utility>

class QLocalServer;
class QLocalSocket;
class QWebEnginePage;
class QWebEngineProfile;

// The player's session as a game window of another process needs it: the cookies of the client's
// browser profile (the login's HttpOnly session cookie among them) and the local storage of the
// game's origin.
struct SharedSession
{
    QList<QNetworkCookie> cookies;
    QString storageOrigin; // as the page reports it ("http://host:port"); empty: no storage
    QList<std::pair<QString, QString>> storage; // that origin's localStorage items
};

// The frame's side: the main window hands its session to a game window that asks for it before
// it navigates. The engine keeps cookies in memory and writes them to disk only every 30 seconds
// or so, and a second process must not open the profile the client holds open, so the session
// travels from process to process instead.
//
// It is served over a local socket in the user's runtime folder (QStandardPaths checks that the
// folder is the user's own and closed to others, and the socket itself is made for its owner
// only), named after the X display and the frame's window id, so that a game window finds the
// frame it was given. Only a game window of this client is answered: a process of this user that
// runs this very executable or the installed copy of it (the kernel's record of the connecting
// process); any other connection is closed with nothing sent. A request names the game's address;
// the answer holds the cookies of the maker's sites that the client's profile has (CookieJournal)
// and, when the frame's game page is at the same origin, a snapshot of that origin's
// localStorage, taken from the page when asked. Nothing of it is written to disk or to the debug
// sink. Frames that are not a main window of ours have no such socket, and their window-message
// protocol is untouched.
class SessionShare final : public QObject
{
    Q_OBJECT

public:
    // How long the frame waits for a request after a connection, and then for its page's storage.
    static constexpr int kRequestTimeoutMs = 2000;
    static constexpr int kStorageTimeoutMs = 2000;

    // Serves the session of `profile` and `gamePage` (the frame's own game page) for window
    // `frame`, with the cookies of `sites`.
    SessionShare(QWebEngineProfile* profile, QWebEnginePage* gamePage, Platform::WindowId frame,
                 MakerSites sites, QObject* parent = nullptr);
    ~SessionShare() override;

    bool isListening() const;

    // The socket through which frame `frame` serves its session; empty without a runtime folder.
    static QString serverName(Platform::WindowId frame);

private:
    class Exchange;

    QLocalServer* m_server = nullptr;
    QPointer<QWebEngineProfile> m_profile;
    QPointer<QWebEnginePage> m_page;
    MakerSites m_sites;
    QStringList m_executables; // what a game window of ours runs
};

// The game window's side.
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

// Asks frame `frame` for the session of the game at `gameUrl`, waiting at most `timeoutMs`.
FrameSession fetchFrameSession(Platform::WindowId frame, const QUrl& gameUrl, int timeoutMs);

// Puts `cookies` into `profile`'s cookie store, each for the host or domain it came from, HttpOnly
// kept. Returns once the store has taken every one (true) or after `timeoutMs` (false): the store
// works asynchronously, and a page loaded before it has taken them would go without.
bool seedCookies(QWebEngineProfile* profile, const QList<QNetworkCookie>& cookies, int timeoutMs);

// Gives `page`'s first document at the session's storage origin the session's localStorage
// items, before any script of the page runs. An item the document already has stays as it is,
// and once a document of that origin has loaded, later ones get nothing: what the game changes
// afterwards is never overwritten.
void seedStorage(QWebEnginePage* page, const SharedSession& session);

// Whether both addresses are http or https addresses of the same origin.
bool sameWebOrigin(const QUrl& a, const QUrl& b);
