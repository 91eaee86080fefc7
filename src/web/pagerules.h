#pragma once

#include "web/makersites.h"

#include <QUrl>
#include <QWebEnginePage>

#include <functional>

// What the client's pages may do. Its windows exist for the maker's pages only, so every page
// of the client (the login panel's, the game view's in either role) gets the same rules.

// What a page may ask of the player's machine, by kind: the engines' permission types map onto
// these in one place (pagerules.cpp).
enum class PagePermission
{
    Notifications,
    PointerLock,
    // The clipboard's API for reading and writing at once: the engine of Qt 6.8 asks for both
    // together, so that a grant to write would let the page read what the player copied.
    ClipboardReadWrite,
    Other, // location, camera, microphone, the screen, ...
};

// Answers one permission request of a frame of `origin` (as the engine names it): true grants.
using PermissionGate = std::function<bool(PagePermission permission, const QUrl& origin)>;

// The decision on one navigation of one frame, before it starts, and on every hop of a redirect
// chain, where the engine reports it. The maker's sites are fixed when the client starts
// (MakerSites::forClient()); nothing a page does adds to them.
class NavigationPolicy final
{
public:
    enum class Role
    {
        // The login panel: any http or https page on the way (redirects and forms through another
        // provider's single sign-on included), but a link the player clicks off the maker's
        // sites goes to the user's browser; hands off a play address on the maker's sites.
        Login,
        // The game view: its main frame never leaves the maker's sites. What leaves them goes to
        // the user's browser when the player started it, otherwise nowhere.
        Game,
    };
    enum class Verdict
    {
        Load,
        Refuse,
        HandOff,        // the login's main frame reached the game address: cancel and take it
        OpenExternally, // cancel, and give the address to the user's browser
    };

    // One navigation as the page saw it.
    struct Navigation
    {
        QUrl url;
        QWebEnginePage::NavigationType type = QWebEnginePage::NavigationTypeOther;
        bool isMainFrame = true;
        // The player clicked or pressed a key in the page within the engine's user-activation
        // window (the engine's own type says nothing of it: a script's navigation is reported
        // as a clicked link too).
        bool byPlayer = false;
        // The address is that of the link the player just clicked.
        bool clickedLink = false;
    };

    explicit NavigationPolicy(Role role, MakerSites sites = {})
        : m_role(role)
        , m_sites(std::move(sites))
    {}

    const MakerSites& sites() const { return m_sites; }

    // Also writes a debug line for what it refuses or sends away.
    Verdict judge(const Navigation& navigation) const;

    // Whether a frame of `origin` may show notifications: in the game view, a frame on one of the
    // maker's sites (http or https); in the login panel, none.
    bool allowsNotifications(const QUrl& origin) const;

    // One permission request: `origin` as the engine names it (for the pointer lock the page's,
    // not the frame's), `gestureOrigin` that of the frame the player last clicked or pressed a key
    // in within the engine's user-activation window (empty: none).
    struct PermissionRequest
    {
        PagePermission permission = PagePermission::Other;
        QUrl origin;
        QUrl gestureOrigin;
    };
    // In the game view: notifications as allowsNotifications() says; the pointer lock for the
    // maker's sites on the player's click or key in a frame of theirs (the engine does not ask
    // for a gesture itself). Nothing else, anywhere: not the clipboard's API for reading and
    // writing at once.
    bool grants(const PermissionRequest& request) const;

    // The substring of an address that marks the game address.
    static constexpr QLatin1String kGameAddressMarker{"play_gamecode"};

private:
    Verdict judgeLogin(const Navigation& navigation, const QString& address) const;
    Verdict judgeGame(const Navigation& navigation, const QString& address) const;

    Role m_role;
    MakerSites m_sites;
};

// Turns off what no game page needs and what would take a page away from the game: the PDF
// viewer, file-URL reads by local content, navigation by a dropped file or link, and schemes the
// engine does not know (they would reach a desktop program). Every permission request (camera,
// microphone, location, pointer lock, ...) is answered: granted when `gate` says so, otherwise
// (and without a gate) denied. No answer is kept beyond the process: the next run asks again.
// In the game role (a game client, not a browser tab) the page may also start sound without a
// click, and where the engine can tell writing the clipboard from reading it (Qt 6.4), write it;
// reading stays refused everywhere.
void applyPageRules(QWebEnginePage* page, NavigationPolicy::Role role, PermissionGate gate = {});
