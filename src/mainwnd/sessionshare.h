#pragma once

#include "mainwnd/gamechildlink.h"
#include "mainwnd/sessionwire.h"
#include "web/makersites.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLocalServer;
class QWebEnginePage;
class QWebEngineProfile;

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
// the answer holds the cookies of the maker's sites that the client's profile has (CookieJournal:
// those on disk when the profile was made, then every change) and, when the address is on the
// maker's sites and the frame's game page is at its origin, a snapshot of that origin's
// localStorage, taken from the page's main frame when asked. Another site's cookies and storage
// never go, whatever a page reached (a partner's frame on the game page). Nothing of it is written
// to disk or to the debug sink. Frames that are not a main window of ours have no such socket, and
// their window-message protocol is untouched.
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
    static QString serverName(Platform::WindowId frame) { return SessionWire::socketName(frame); }

private:
    class Exchange;

    QLocalServer* m_server = nullptr;
    QPointer<QWebEngineProfile> m_profile;
    QPointer<QWebEnginePage> m_page;
    MakerSites m_sites;
    QStringList m_executables; // what a game window of ours runs
};
