// The navigation rules of the client's pages and the maker's sites they rest on.
#include "settings/settings.h"
#include "support/testfiles.h"
#include "support/testhome.h"
#include "web/makersites.h"
#include "web/pagerules.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using Verdict = NavigationPolicy::Verdict;
using Role = NavigationPolicy::Role;

namespace {

// The portal on loopback, and the maker's game servers on a trusted domain.
MakerSites makerSites()
{
    MakerSites sites;
    sites.addUrl(QUrl(QStringLiteral("http://127.0.0.1:47800")));
    sites.addHost(QStringLiteral("s1.play.tervox.co.uk"));
    return sites;
}

} // namespace

Q_DECLARE_METATYPE(NavigationPolicy::Verdict)
Q_DECLARE_METATYPE(NavigationPolicy::Role)
Q_DECLARE_METATYPE(QWebEnginePage::NavigationType)
Q_DECLARE_METATYPE(PagePermission)

class TestPageRules final : public QObject
{
    Q_OBJECT

private slots:
    void siteOf_data();
    void siteOf();
    void judge_data();
    void judge();
    void notifications_data();
    void notifications();
    void permissions_data();
    void permissions();
    void trustedSitesFromTheSettings();

private:
    TestHome m_home;
};

void TestPageRules::siteOf_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("site");
    QTest::newRow("second level") << "www.tervox.com"
                                  << "tervox.com";
    QTest::newRow("under a two-part suffix") << "play.s1.tervox.co.uk"
                                             << "tervox.co.uk";
    QTest::newRow("a private suffix") << "a.b.github.io"
                                      << "b.github.io";
    QTest::newRow("a suffix itself") << "github.io"
                                     << "github.io";
    QTest::newRow("case and final dot") << "Play.Tervox.COM."
                                        << "tervox.com";
    QTest::newRow("international name") << "spiel.bücher.de"
                                        << "xn--bcher-kva.de";
    QTest::newRow("loopback address") << "127.0.0.1"
                                      << "127.0.0.1";
    QTest::newRow("other loopback address") << "127.0.0.2"
                                            << "127.0.0.2";
    QTest::newRow("IPv6 loopback") << "[::1]"
                                   << "::1";
    QTest::newRow("localhost") << "localhost"
                               << "localhost";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPageRules::siteOf()
{
    QFETCH(QString, host);
    QFETCH(QString, site);
    QCOMPARE(MakerSites::siteOf(host), site);
}

void TestPageRules::judge_data()
{
    QTest::addColumn<Role>("role");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QWebEnginePage::NavigationType>("type");
    QTest::addColumn<bool>("mainFrame");
    // The player clicked or pressed a key just before; the address is the link clicked.
    QTest::addColumn<bool>("byPlayer");
    QTest::addColumn<bool>("clickedLink");
    QTest::addColumn<Verdict>("verdict");
    const auto link = QWebEnginePage::NavigationTypeLinkClicked;
    const auto other = QWebEnginePage::NavigationTypeOther;
    const auto typed = QWebEnginePage::NavigationTypeTyped;
    const auto redirect = QWebEnginePage::NavigationTypeRedirect;
    const auto form = QWebEnginePage::NavigationTypeFormSubmitted;

    // The login panel: every web page on the way, a play address on the maker's sites from its
    // main frame only, and the player's own link off them to the user's browser.
    QTest::newRow("login: portal page") << Role::Login << "http://127.0.0.1:47800/pc/servers.phtml"
                                        << link << true << true << true << Verdict::Load;
    QTest::newRow("login: another site's login, by form")
        << Role::Login << "https://id.example.org/oauth?x=1" << form << true << true << false
        << Verdict::Load;
    QTest::newRow("login: another site's login, by redirect")
        << Role::Login << "https://id.example.org/oauth?x=1" << redirect << true << true << false
        << Verdict::Load;
    QTest::newRow("login: another site's page, by the page's script")
        << Role::Login << "https://id.example.org/" << link << true << true << false
        << Verdict::Load;
    QTest::newRow("login: the player's link to another site")
        << Role::Login << "https://www.example.org/forum" << link << true << true << true
        << Verdict::OpenExternally;
    QTest::newRow("login: the player's link to a trusted site")
        << Role::Login << "https://www.tervox.co.uk/forum" << link << true << true << true
        << Verdict::Load;
    QTest::newRow("login: game address")
        << Role::Login << "http://127.0.0.1:47800/play?play_gamecode=ab&server=1" << link << true
        << false << false << Verdict::HandOff;
    QTest::newRow("login: game address by redirect, another port")
        << Role::Login << "http://127.0.0.1:9/play?play_gamecode=ab" << redirect << true << false
        << false << Verdict::HandOff;
    QTest::newRow("login: game address on a trusted site, https")
        << Role::Login << "https://s1.play.tervox.co.uk/play?play_gamecode=ab" << other << true
        << false << false << Verdict::HandOff;
    QTest::newRow("login: game address on another host")
        << Role::Login << "https://s1.game.example.net/play?play_gamecode=ab" << redirect << true
        << false << false << Verdict::Refuse;
    QTest::newRow("login: game address on another host, the player's link")
        << Role::Login << "http://127.0.0.2:8000/play?play_gamecode=ab" << link << true << true
        << true << Verdict::Refuse;
    QTest::newRow("login: game address with user info")
        << Role::Login << "http://127.0.0.1@127.0.0.2:47800/play?play_gamecode=ab" << link << true
        << false << false << Verdict::Refuse;
    QTest::newRow("login: game address with the maker's user info")
        << Role::Login << "http://player:pw@127.0.0.1:47800/play?play_gamecode=ab" << link << true
        << false << false << Verdict::Refuse;
    QTest::newRow("login: game address on a look-alike host")
        << Role::Login << "https://xn--tervx-gua.co.uk/play?play_gamecode=ab" << link << true
        << false << false << Verdict::Refuse;
    QTest::newRow("login: game address under a look-alike suffix")
        << Role::Login << "https://tervox.co.uk.example.com/play?play_gamecode=ab" << link << true
        << false << false << Verdict::Refuse;
    QTest::newRow("login: marker in capitals")
        << Role::Login << "http://127.0.0.1:1/play?PLAY_GAMECODE=ab" << link << true << false
        << false << Verdict::Load;
    QTest::newRow("login: a frame heading for a marked address")
        << Role::Login << "http://127.0.0.1:47800/x?play_gamecode=evil" << other << false << true
        << false << Verdict::Refuse;
    QTest::newRow("login: a data page with the marker")
        << Role::Login << "data:text/html,play_gamecode" << link << true << false << false
        << Verdict::Refuse;
    // A frame may show a data page, marker or not; it hands nothing off.
    QTest::newRow("login: a framed data page with the marker")
        << Role::Login << "data:text/html,play_gamecode" << other << false << false << false
        << Verdict::Load;

    // Schemes, in either role.
    for (const Role role : {Role::Login, Role::Game}) {
        const char* r = role == Role::Login ? "login" : "game";
        QTest::addRow("%s: blank page", r)
            << role << "about:blank" << other << true << false << false << Verdict::Load;
        QTest::addRow("%s: framed data page", r) << role << "data:text/html,<p>ad</p>" << other
                                                 << false << false << false << Verdict::Load;
        QTest::addRow("%s: framed blob", r) << role << "blob:http://127.0.0.1:47800/1f0e" << other
                                            << false << false << false << Verdict::Load;
        QTest::addRow("%s: the client's own error page", r)
            << role << "data:text/html;charset=UTF-8,%3Cp%3E" << typed << true << false << false
            << Verdict::Load;
        QTest::addRow("%s: a page's data page", r)
            << role << "data:text/html,<p>x</p>" << link << true << true << true << Verdict::Refuse;
        QTest::addRow("%s: blob page", r) << role << "blob:http://127.0.0.1:47800/1f0e" << other
                                          << true << false << false << Verdict::Refuse;
        for (const char* address :
             {"mailto:gm@example.org", "ssh://example.org", "steam://run/1", "corvalin-x:open",
              "file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/"}) {
            QTest::addRow("%s: %s", r, address)
                << role << address << link << true << true << true << Verdict::Refuse;
            QTest::addRow("%s: framed %s", r, address)
                << role << address << link << false << true << true << Verdict::Refuse;
        }
    }

    // The game view: its main frame stays on the maker's sites; what leaves them goes to the
    // user's browser when the player started it, and nowhere otherwise.
    QTest::newRow("game: the player's link to the third party")
        << Role::Game << "http://127.0.0.2:8000/phish" << link << true << true << true
        << Verdict::OpenExternally;
    QTest::newRow("game: the page's script to the third party")
        << Role::Game << "http://127.0.0.2:8000/phish" << link << true << false << false
        << Verdict::Refuse;
    QTest::newRow("game: the page's script to the third party after the player's key")
        << Role::Game << "http://127.0.0.2:8000/phish" << other << true << true << false
        << Verdict::OpenExternally;
    QTest::newRow("game: link to another suffix holder")
        << Role::Game << "https://tervox.co.uk.example.com/" << link << true << true << true
        << Verdict::OpenExternally;
    QTest::newRow("game: link on the portal's loopback host, other port")
        << Role::Game << "http://127.0.0.1:9/pc/forum.phtml" << link << true << true << true
        << Verdict::Load;
    QTest::newRow("game: link to a sibling of a trusted host")
        << Role::Game << "https://news.tervox.co.uk/today" << link << true << true << true
        << Verdict::Load;
    QTest::newRow("game: redirect to the third party after the player's click")
        << Role::Game << "http://127.0.0.2:8000/landing" << redirect << true << true << false
        << Verdict::OpenExternally;
    QTest::newRow("game: redirect to the third party")
        << Role::Game << "http://127.0.0.2:8000/landing" << redirect << true << false << false
        << Verdict::Refuse;
    QTest::newRow("game: redirect between the maker's servers")
        << Role::Game << "https://s2.play.tervox.co.uk/play" << redirect << true << false << false
        << Verdict::Load;
    QTest::newRow("game: a form to the third party")
        << Role::Game << "http://127.0.0.2:8000/post" << form << true << false << false
        << Verdict::Refuse;
    QTest::newRow("game: the game address given from outside, off the sites")
        << Role::Game << "http://127.0.0.2:8000/play?play_gamecode=1" << typed << true << false
        << false << Verdict::Refuse;
    QTest::newRow("game: a framed third party's link")
        << Role::Game << "http://127.0.0.2:8000/ad" << link << false << true << true
        << Verdict::Load;
    QTest::newRow("game: a framed third party's own navigation")
        << Role::Game << "http://127.0.0.2:8000/ad2" << other << false << false << false
        << Verdict::Load;
}

void TestPageRules::judge()
{
    QFETCH(Role, role);
    QFETCH(QString, url);
    QFETCH(QWebEnginePage::NavigationType, type);
    QFETCH(bool, mainFrame);
    QFETCH(bool, byPlayer);
    QFETCH(bool, clickedLink);
    QFETCH(Verdict, verdict);
    const NavigationPolicy policy(role, makerSites());
    QCOMPARE(policy.judge({QUrl(url), type, mainFrame, byPlayer, clickedLink}), verdict);
}

void TestPageRules::notifications_data()
{
    QTest::addColumn<Role>("role");
    QTest::addColumn<QString>("origin"); // of the frame that asks
    QTest::addColumn<bool>("allowed");

    QTest::newRow("game: the portal") << Role::Game << "http://127.0.0.1:47800" << true;
    QTest::newRow("game: the portal's host, another port")
        << Role::Game << "http://127.0.0.1:9" << true;
    QTest::newRow("game: a trusted host") << Role::Game << "https://s1.play.tervox.co.uk" << true;
    QTest::newRow("game: a sibling of a trusted host")
        << Role::Game << "https://news.tervox.co.uk:8443" << true;
    QTest::newRow("game: another site's frame") << Role::Game << "http://127.0.0.2:8000" << false;
    QTest::newRow("game: a look-alike host")
        << Role::Game << "https://tervox.co.uk.example.com" << false;
    QTest::newRow("game: another scheme on the portal's host")
        << Role::Game << "ftp://127.0.0.1:47800" << false;
    QTest::newRow("game: a file") << Role::Game << "file:///" << false;
    QTest::newRow("game: an opaque origin") << Role::Game << "null" << false;
    QTest::newRow("game: none") << Role::Game << "" << false;
    QTest::newRow("login: the portal") << Role::Login << "http://127.0.0.1:47800" << false;
}

void TestPageRules::notifications()
{
    QFETCH(Role, role);
    QFETCH(QString, origin);
    QFETCH(bool, allowed);
    const NavigationPolicy policy(role, makerSites());
    QCOMPARE(policy.allowsNotifications(QUrl(origin)), allowed);
}

void TestPageRules::permissions_data()
{
    QTest::addColumn<Role>("role");
    QTest::addColumn<PagePermission>("permission");
    QTest::addColumn<QString>("origin"); // as the engine names it
    // The frame the player last clicked or pressed a key in, within the activation window;
    // empty: no gesture.
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("granted");

    const QString portal = QStringLiteral("http://127.0.0.1:47800");
    const QString trusted = QStringLiteral("https://s1.play.tervox.co.uk");
    const QString other = QStringLiteral("http://127.0.0.2:8000");
    // The pointer lock and writing the clipboard: the maker's pages on the player's click or key
    // in a frame of theirs.
    for (const PagePermission kind :
         {PagePermission::PointerLock, PagePermission::ClipboardWrite}) {
        const char* k = kind == PagePermission::PointerLock ? "lock" : "clipboard write";
        QTest::addRow("%s: portal, its own gesture", k)
            << Role::Game << kind << portal << portal << true;
        QTest::addRow("%s: portal, a gesture in a trusted frame", k)
            << Role::Game << kind << portal << trusted << true;
        QTest::addRow("%s: trusted site, a gesture in the portal's frame", k)
            << Role::Game << kind << trusted << portal + QStringLiteral("/play") << true;
        QTest::addRow("%s: portal, no gesture", k) << Role::Game << kind << portal << "" << false;
        QTest::addRow("%s: portal, a gesture in another site's frame", k)
            << Role::Game << kind << portal << other << false;
        QTest::addRow("%s: portal, a gesture in an opaque frame", k)
            << Role::Game << kind << portal << "null" << false;
        QTest::addRow("%s: another site, its own gesture", k)
            << Role::Game << kind << other << other << false;
        QTest::addRow("%s: another site, a gesture in the portal's frame", k)
            << Role::Game << kind << other << portal << false;
        QTest::addRow("%s: the login panel", k) << Role::Login << kind << portal << portal << false;
    }
    // Notifications: the maker's sites, gesture or not (whether the view shows them at all is
    // the page's own switch).
    for (const Role role : {Role::Game, Role::Login}) {
        const bool game = role == Role::Game;
        const char* r = game ? "game" : "login";
        QTest::addRow("%s notifications: portal, no gesture", r)
            << role << PagePermission::Notifications << portal << "" << game;
        QTest::addRow("%s notifications: another site, its own gesture", r)
            << role << PagePermission::Notifications << other << other << false;
        // The clipboard's API for reading and writing at once, and the rest: never.
        for (const QString& gesture : {QString(), portal}) {
            const char* g = gesture.isEmpty() ? "no gesture" : "a gesture";
            QTest::addRow("%s clipboard read and write: portal, %s", r, g)
                << role << PagePermission::ClipboardReadWrite << portal << gesture << false;
            QTest::addRow("%s location, camera, ...: portal, %s", r, g)
                << role << PagePermission::Other << portal << gesture << false;
        }
    }
}

void TestPageRules::permissions()
{
    QFETCH(Role, role);
    QFETCH(PagePermission, permission);
    QFETCH(QString, origin);
    QFETCH(QString, gesture);
    QFETCH(bool, granted);
    const NavigationPolicy policy(role, makerSites());
    QCOMPARE(policy.grants({permission, QUrl(origin), QUrl(gesture)}), granted);
}

void TestPageRules::trustedSitesFromTheSettings()
{
    QVERIFY(m_home.isValid());
    qputenv("CORVALIN_PORTAL_URL", "http://portal.tervox.com:8080");

    // No settings file: the portal's site only.
    QVERIFY(!QFileInfo::exists(settingsFilePath()));
    MakerSites sites = MakerSites::forClient();
    QCOMPARE(sites.sites(), QStringList({"tervox.com"}));
    QVERIFY(sites.contains(QUrl(QStringLiteral("https://www.tervox.com/news"))));
    QVERIFY(!sites.contains(QUrl(QStringLiteral("https://cdn.example.org/a.js"))));
    QVERIFY(!sites.contains(QUrl(QStringLiteral("ftp://www.tervox.com/"))));

    QVERIFY(QDir().mkpath(QFileInfo(settingsFilePath()).path()));
    Settings::setText(Settings::kTrustedSites,
                      QStringLiteral(" forum.tervox-bbs.cn, ,Pay.Example.ORG,s3.tervox-games.net"));
    sites = MakerSites::forClient();
    QCOMPARE(sites.sites(),
             QStringList({"tervox.com", "tervox-bbs.cn", "example.org", "tervox-games.net"}));
    QVERIFY(sites.contains(QUrl(QStringLiteral("https://cdn.example.org/a.js"))));
    QVERIFY(!sites.contains(QUrl(QStringLiteral("https://example.com/"))));
    qunsetenv("CORVALIN_PORTAL_URL");
}

QTEST_GUILESS_MAIN(TestPageRules)
#include "tst_pagerules.moc"
