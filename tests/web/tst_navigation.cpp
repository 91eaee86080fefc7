// Where every route a page can take leads, on real pages of two sites served on loopback: the
// maker's (tervox.test, on 127.0.0.1, on two ports) and another's (other.test and look-alike
// names, on 127.0.0.2), told apart by host name through the engine's resolver rules.
#include "browsertest.h"
#include "launcherdriver.h"
#include "platform/debugsink.h"
#include "support/testhome.h"
#include "web/clientpage.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <memory>

// Drives ClientPage through a table of navigations and checks four outcomes: a game address handed
// off by signal, an address passed to the user's browser, a refusal written to the debug log, and
// the address the main frame shows at the end. initTestCase fills the servers with start pages and
// redirects, and routes_data names them through placeholders, since the ports are known only at
// run time. For each row, routes resolves the placeholders, opens a fresh page in the row's role,
// clicks if asked, waits for the expected outcome and then compares the rest. A separate test
// sends a burst of navigations from one click. The servers and the debug lines are shared by the
// tests, while the view is dropped after each one.
Q_DECLARE_METATYPE(NavigationPolicy::Role)

namespace {

// Upper limit for a single wait, not a delay: the QTRY macros poll and go on as soon as the
// condition holds.
constexpr int kTimeoutMs = 30000;

// A row's addresses name the servers by these; each becomes the server's host and port.
const QString kMaker = QStringLiteral("{maker}");
// The closing brace keeps the names apart: {maker} is not found inside {maker2}, so the
// replacements in resolve do not disturb each other.
const QString kMakerPort = QStringLiteral("{maker2}");
const QString kOther = QStringLiteral("{other}");
// The name begins with the maker's host but belongs to other.test, so a check that looked only for
// the maker's name at the start would take it for the maker's.
const QString kLookAlike = QStringLiteral("{lookalike}");
const QString kPunycode = QStringLiteral("{punycode}");

// The zero margin lets the body reach the window's edges. The body is put in by a single arg(), so
// a %1 inside the body itself would not be filled again.
QString page(const QString& body)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head>"
                          "<body style=\"margin:0\">%1</body></html>")
        .arg(body);
}

// A link or button over the whole page, so that a click anywhere is on it.
QString link(const QString& href)
{
    return QStringLiteral("<a id=\"go\" href=\"%1\" style=\"position:fixed;inset:0\">go</a>")
        .arg(href);
}

// The code runs while the page loads, with no click behind it. That is what makes a row built on
// it the page's doing and not the player's.
QString script(const QString& code)
{
    return QStringLiteral("<script>%1</script>").arg(code);
}

// With bySelf the page submits the form as it loads; otherwise the form waits for a click on its
// button. The script stands after the form because getElementById must already find it. Both
// values go into one arg() call, so a place marker inside the action would not be taken for the
// second one.
QString form(const QString& action, bool bySelf)
{
    return QStringLiteral("<form id=\"f\" method=\"post\" action=\"%1\"><input name=\"a\" "
                          "value=\"1\"><button id=\"go\" style=\"position:fixed;inset:0\">go"
                          "</button></form>%2")
        .arg(action,
             bySelf ? script(QStringLiteral("document.getElementById('f').submit();")) : QString());
}

// The code lands inside a double-quoted attribute, so it has to use single quotes for its own
// strings.
QString button(const QString& onclick)
{
    return QStringLiteral("<button id=\"go\" style=\"position:fixed;inset:0\" "
                          "onclick=\"%1\">go</button>")
        .arg(onclick);
}

} // namespace

// The pages are set once and stay for the whole run, so a path must not be given two meanings by
// different rows.
class TestNavigation final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void routes_data();
    void routes();
    void oneClickStartsTheBrowserOnce();

private:
    // Works on its own copy of the text, so the row's value keeps its placeholders. Text without a
    // placeholder comes back unchanged.
    QString resolve(QString text) const;
    ClientPage* openPage(NavigationPolicy::Role role);

    // The servers are declared before the view, so they are destroyed after it and outlive a page
    // that is still open.
    FixtureServer m_maker;
    FixtureServer m_makerPort;
    FixtureServer m_other{QHostAddress(QStringLiteral("127.0.0.2"))};
    std::unique_ptr<QWebEngineView> m_view;
    // Lines collected since the last cleanup; the refusals are looked up here.
    QStringList m_debugLines;
};

QString TestNavigation::resolve(QString text) const
{
    return text
        .replace(kMakerPort,
                 QStringLiteral("http://play.tervox.test:%1").arg(m_makerPort.serverPort()))
        .replace(kMaker, QStringLiteral("http://www.tervox.test:%1").arg(m_maker.serverPort()))
        .replace(kOther, QStringLiteral("http://www.other.test:%1").arg(m_other.serverPort()))
        .replace(kLookAlike,
                 QStringLiteral("http://tervox.test.other.test:%1").arg(m_other.serverPort()))
        .replace(kPunycode,
                 QStringLiteral("http://xn--trvox-fsa.test:%1").arg(m_other.serverPort()));
}

void TestNavigation::initTestCase()
{
    // The ports go into the addresses below, so there is no point in going on if a server failed
    // to listen.
    QVERIFY(m_maker.isListening());
    QVERIFY(m_makerPort.isListening());
    QVERIFY(m_other.isListening());
    // The maker's sites are the portal's, fixed when a page is made.
    qputenv("CORVALIN_PORTAL_URL", resolve(kMaker).toUtf8());
    // The refusals are visible to the tests only as debug lines, so the category has to be
    // switched on. The lines are trimmed so that a whole line can be compared with an expected
    // text.
    QLoggingCategory::setFilterRules(QStringLiteral("corvalin.debug=true"));
    Platform::setDebugObserver([this](const QString& line) { m_debugLines << line.trimmed(); });

    // Resolves the body as a whole, so links and scripts may be written with placeholders.
    // Redirect targets and the other site's pages do not pass through here and call resolve
    // themselves.
    const auto makerPage = [this](const QString& path, const QString& body) {
        m_maker.setPage(path, page(resolve(body)).toUtf8());
    };
    // The login's ways to a play address, and away from the maker's sites.
    makerPage(QStringLiteral("/login/link"), link(QStringLiteral("/play?play_gamecode=link")));
    // The link points at the maker's own /r302, and the play address appears only in the
    // redirect's answer. The decision therefore has to be made on the redirect too, not just on
    // the address clicked.
    makerPage(QStringLiteral("/login/302"), link(QStringLiteral("/r302")));
    m_maker.setRedirect(QStringLiteral("/r302"), resolve(kMaker + "/play?play_gamecode=302"));
    makerPage(QStringLiteral("/login/form"),
              form(QStringLiteral("/play?play_gamecode=form"), true));
    makerPage(QStringLiteral("/login/script"),
              script(QStringLiteral("location.href = '/play?play_gamecode=script';")));
    // The content has no placeholder, so it is set without makerPage. A delay of 0 makes the
    // refresh follow at once, without a click.
    m_maker.setPage(QStringLiteral("/login/meta"),
                    page(QStringLiteral("<meta http-equiv=\"refresh\" "
                                        "content=\"0;url=/play?play_gamecode=meta\">"))
                        .toUtf8());
    makerPage(QStringLiteral("/login/port"), link(kMakerPort + "/play?play_gamecode=port"));
    makerPage(QStringLiteral("/login/away302"), link(QStringLiteral("/away302")));
    m_maker.setRedirect(QStringLiteral("/away302"), resolve(kOther + "/play?play_gamecode=away"));
    // Host and port are the maker's own here; the user name before the @ is the one thing that
    // sets this address apart from an accepted one.
    makerPage(QStringLiteral("/login/userinfo"),
              link(QStringLiteral("http://player@www.tervox.test:%1/play?play_gamecode=user")
                       .arg(m_maker.serverPort())));
    makerPage(
        QStringLiteral("/login/lookalike"),
        script(QStringLiteral("location.href = '%1/play?play_gamecode=look';").arg(kLookAlike)));
    makerPage(
        QStringLiteral("/login/punycode"),
        script(QStringLiteral("location.href = '%1/play?play_gamecode=puny';").arg(kPunycode)));
    // The frame fills the window, so the row's click lands on the button inside the other site's
    // document. That button then navigates the top frame, not its own.
    makerPage(QStringLiteral("/login/frame"),
              QStringLiteral("<iframe src=\"%1/frame-top\" style=\"position:fixed;inset:0;"
                             "width:100%;height:100%;border:0\"></iframe>")
                  .arg(kOther));
    m_other.setPage(
        QStringLiteral("/frame-top"),
        page(resolve(button(
                 QStringLiteral("top.location.href = '%1/play?play_gamecode=frame';").arg(kOther))))
            .toUtf8());
    makerPage(QStringLiteral("/login/offsite"), link(kOther + "/page"));
    // Three steps: the maker's /sso, the other site's /authorize, and back to the maker's play
    // address. A login that stopped at the first foreign address would never reach the last.
    makerPage(QStringLiteral("/login/sso"), link(QStringLiteral("/sso")));
    m_maker.setRedirect(QStringLiteral("/sso"), resolve(kOther + "/authorize"));
    m_other.setRedirect(QStringLiteral("/authorize"), resolve(kMaker + "/play?play_gamecode=sso"));
    makerPage(QStringLiteral("/login/sso-form"), form(kOther + "/idp", false));
    makerPage(QStringLiteral("/login/sso-script"),
              script(QStringLiteral("location.href = '%1/idp';").arg(kOther)));
    m_other.setPage(QStringLiteral("/idp"), page(QStringLiteral("identity provider")).toUtf8());

    // The game's ways away from the maker's sites.
    makerPage(QStringLiteral("/game/link"), link(kOther + "/page"));
    makerPage(QStringLiteral("/game/port"), link(kMakerPort + "/news"));
    // One redirect serves two rows, which differ only in who starts it: a click on the link or a
    // script during loading.
    makerPage(QStringLiteral("/game/redirect"), link(QStringLiteral("/moved")));
    makerPage(QStringLiteral("/game/redirect-script"),
              script(QStringLiteral("location.href = '/moved';")));
    m_maker.setRedirect(QStringLiteral("/moved"), resolve(kOther + "/landing"));
    makerPage(QStringLiteral("/game/form"), form(kOther + "/post", false));
    makerPage(QStringLiteral("/game/form-script"), form(kOther + "/post", true));
    makerPage(QStringLiteral("/game/script"),
              script(QStringLiteral("location.href = '%1/page';").arg(kOther)));
    // The same navigation as in /game/script, but run from the click handler, so the player's
    // click stands behind it.
    makerPage(QStringLiteral("/game/button"),
              button(QStringLiteral("location.href = '%1/page';").arg(kOther)));
    makerPage(QStringLiteral("/game/frame"),
              QStringLiteral("<iframe id=\"ad\" src=\"%1/ad\"></iframe>").arg(kOther));
    m_other.setPage(QStringLiteral("/ad"), page(QStringLiteral("an advertisement")).toUtf8());
    // Real pages stand behind addresses the game view must not open. A route let through by
    // mistake would end on one and fail the check of the address shown.
    m_other.setPage(QStringLiteral("/page"), page(QStringLiteral("elsewhere")).toUtf8());
    m_other.setPage(QStringLiteral("/landing"), page(QStringLiteral("landing")).toUtf8());
    m_makerPort.setPage(QStringLiteral("/news"), page(QStringLiteral("news")).toUtf8());
}

void TestNavigation::cleanup()
{
    // The view goes first, so that lines logged while it is torn down are cleared too and do not
    // reach the next row.
    m_view.reset();
    m_debugLines.clear();
}

// Replaces the view of an earlier call, so a pointer from that call must not be used any more.
// Returns null if the window was not exposed in time, and the callers check this with QVERIFY,
// which cannot be used in a function that returns a value.
ClientPage* TestNavigation::openPage(NavigationPolicy::Role role)
{
    ClientPage::Options options;
    options.role = role;
    m_view = std::make_unique<QWebEngineView>();
    auto* clientPage = new ClientPage(options, nullptr, m_view.get());
    m_view->setPage(clientPage);
    // The click in routes at (300, 200) is the middle of this size; change the two together.
    m_view->resize(600, 400);
    m_view->show();
    return QTest::qWaitForWindowExposed(m_view.get()) ? clientPage : nullptr;
}

void TestNavigation::routes_data()
{
    // The role can be a column because its type is declared as a metatype at the top. The values
    // of a row must follow the order of these columns.
    QTest::addColumn<NavigationPolicy::Role>("role");
    QTest::addColumn<QString>("start");   // the maker's page the row starts on
    QTest::addColumn<bool>("click");      // the player clicks on the page (or in its frame)
    QTest::addColumn<QString>("handOff"); // the game address handed off; empty: none
    QTest::addColumn<QString>("opener");  // what reached the user's browser; empty: nothing
    QTest::addColumn<QString>("shows");   // where the main frame ends up
    QTest::addColumn<QString>("refusal"); // the debug line of a refusal, when the row has one
    QTest::addColumn<QString>("served");  // a page the other site serves on the way
    const auto login = NavigationPolicy::Role::Login;
    const auto game = NavigationPolicy::Role::Game;
    // An empty text means that the row does not expect this outcome. No row fills more than one of
    // handOff, opener and refusal, and the waiting in routes relies on that.
    const QString none;

    // The hand-off: a play address on the maker's sites, however the main frame got there.
    QTest::newRow("hand-off: link")
        << login << "/login/link" << true << kMaker + "/play?play_gamecode=link" << none
        << kMaker + "/login/link" << none << none;
    QTest::newRow("hand-off: 302")
        << login << "/login/302" << true << kMaker + "/play?play_gamecode=302" << none
        << kMaker + "/login/302" << none << none;
    QTest::newRow("hand-off: form posted by the page")
        << login << "/login/form" << false << kMaker + "/play?play_gamecode=form" << none
        << kMaker + "/login/form" << none << none;
    QTest::newRow("hand-off: script")
        << login << "/login/script" << false << kMaker + "/play?play_gamecode=script" << none
        << kMaker + "/login/script" << none << none;
    QTest::newRow("hand-off: meta refresh")
        << login << "/login/meta" << false << kMaker + "/play?play_gamecode=meta" << none
        << kMaker + "/login/meta" << none << none;
    // The address differs from the start page's in both sub-domain and port, play against www, and
    // is still handed off.
    QTest::newRow("hand-off: the maker's host on another port")
        << login << "/login/port" << true << kMakerPort + "/play?play_gamecode=port" << none
        << kMaker + "/login/port" << none << none;
    // Refused: the launcher stays where it was.
    QTest::newRow("refused: 302 to another site's play address")
        << login << "/login/away302" << true << none << none << kMaker + "/login/away302"
        << "站外的游戏地址未接受:" + kOther + "/play?play_gamecode=away" << none;
    // The text stops before the port, which this row does not know; routes compares only the
    // beginning of a line, so that is enough.
    QTest::newRow("refused: user info")
        << login << "/login/userinfo" << true << none << none << kMaker + "/login/userinfo"
        << QStringLiteral("站外的游戏地址未接受:http://player@www.tervox.test:") << none;
    QTest::newRow("refused: a look-alike host")
        << login << "/login/lookalike" << false << none << none << kMaker + "/login/lookalike"
        << "站外的游戏地址未接受:" + kLookAlike + "/play?play_gamecode=look" << none;
    QTest::newRow("refused: a look-alike host in punycode")
        << login << "/login/punycode" << false << none << none << kMaker + "/login/punycode"
        << "站外的游戏地址未接受:" + kPunycode + "/play?play_gamecode=puny" << none;
    // The click does not help here: the address is judged by its site, and the maker's page stays
    // in the main frame.
    QTest::newRow("refused: another site's frame takes the top after a click")
        << login << "/login/frame" << true << none << none << kMaker + "/login/frame"
        << "站外的游戏地址未接受:" + kOther + "/play?play_gamecode=frame" << none;
    // The login panel passes through other sites on redirects, forms and scripts, but the
    // player's link to one goes to the browser.
    QTest::newRow("login: the player's link to another site")
        << login << "/login/offsite" << true << none << kOther + "/page"
        << kMaker + "/login/offsite" << none << none;
    // The final address alone would not show that the other site took part, so the row also counts
    // the request for /authorize.
    QTest::newRow("login: single sign-on redirects that come back")
        << login << "/login/sso" << true << kMaker + "/play?play_gamecode=sso" << none
        << kMaker + "/login/sso" << none << "/authorize";
    // The click sends a form, not a link, so the login goes on to the other site in the same view.
    // The game's row for the same action expects the browser instead.
    QTest::newRow("login: single sign-on by a form the player sends")
        << login << "/login/sso-form" << true << none << none << kOther + "/idp" << none << "/idp";
    QTest::newRow("login: single sign-on by script")
        << login << "/login/sso-script" << false << none << none << kOther + "/idp" << none
        << "/idp";

    // The game view's main frame stays on the maker's sites.
    QTest::newRow("game: the player's link to another site")
        << game << "/game/link" << true << none << kOther + "/page" << kMaker + "/game/link" << none
        << none;
    QTest::newRow("game: the player's link to the maker's other port")
        << game << "/game/port" << true << none << none << kMakerPort + "/news" << none << none;
    // The browser gets the address after the redirect, /landing, and not the /moved that was
    // clicked. The player's click still counts after the redirect.
    QTest::newRow("game: the player's link redirected to another site")
        << game << "/game/redirect" << true << none << kOther + "/landing"
        << kMaker + "/game/redirect" << none << none;
    // The same redirect without a click: nothing is opened, and the refusal names the redirect's
    // target.
    QTest::newRow("game: the page's script redirected to another site")
        << game << "/game/redirect-script" << false << none << none
        << kMaker + "/game/redirect-script"
        << QStringLiteral("站外页面未打开:") + kOther + "/landing" << none;
    // The browser is expected to get the bare address; the form's field a=1 is not part of it.
    QTest::newRow("game: the player's form to another site")
        << game << "/game/form" << true << none << kOther + "/post" << kMaker + "/game/form" << none
        << none;
    QTest::newRow("game: the page's form to another site")
        << game << "/game/form-script" << false << none << none << kMaker + "/game/form-script"
        << "站外页面未打开:" + kOther + "/post" << none;
    QTest::newRow("game: the page's script to another site")
        << game << "/game/script" << false << none << none << kMaker + "/game/script"
        << "站外页面未打开:" + kOther + "/page" << none;
    QTest::newRow("game: the page's script on the player's click")
        << game << "/game/button" << true << none << kOther + "/page" << kMaker + "/game/button"
        << none << none;
    // The rule holds for the main frame, so the advertisement is fetched while the address shown
    // stays the maker's. With the other outcomes empty, the count of /ad is the sign that the
    // frame loaded.
    QTest::newRow("game: another site's frame loads inside")
        << game << "/game/frame" << false << none << none << kMaker + "/game/frame" << none
        << "/ad";
}

void TestNavigation::routes()
{
    QFETCH(NavigationPolicy::Role, role);
    QFETCH(QString, start);
    QFETCH(bool, click);
    QFETCH(QString, handOff);
    QFETCH(QString, opener);
    QFETCH(QString, shows);
    QFETCH(QString, refusal);
    QFETCH(QString, served);
    // The served column is left as it is: it holds a bare path, which is how the server counts
    // requests.
    handOff = resolve(handOff);
    opener = resolve(opener);
    shows = resolve(shows);
    refusal = resolve(refusal);

    RecordingOpener browser;
    ClientPage* clientPage = openPage(role);
    QVERIFY(clientPage);
    // The spies are set before navigate, because a page that moves on by script may raise its
    // signals before any later line runs.
    QSignalSpy handedOff(clientPage, &ClientPage::gameAddressReached);
    QSignalSpy loaded(clientPage, &QWebEnginePage::loadFinished);
    // The counts grow over the whole run. When both rows that use /idp run, the first goes from 0
    // to 1 and the second from 1 to 2, so only the increase can be checked.
    const int servedBefore = served.isEmpty() ? 0 : m_other.count(served);
    const QString startUrl = resolve(kMaker + start);
    clientPage->navigate(startUrl);
    // Waits for at least one signal, not exactly one, since a page that navigates by itself may
    // finish loading more than once. The click must come after this, or there might be nothing to
    // click on.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kTimeoutMs);
    // Wherever the player clicks, it is on the link, button or frame: each covers the page.
    if (click)
        QVERIFY(clickPoint(m_view.get(), QPoint(300, 200)));

    // What the row expects to happen, then that nothing else did.
    if (!handOff.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(handedOff.size(), 1, kTimeoutMs);
    } else if (!opener.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(browser.calls().size(), 1, kTimeoutMs);
    } else if (!refusal.isEmpty()) {
        QTRY_VERIFY2_WITH_TIMEOUT(
            std::any_of(m_debugLines.cbegin(), m_debugLines.cend(),
                        [&](const QString& line) { return line.startsWith(refusal); }),
            qPrintable(m_debugLines.join(u'\n')), kTimeoutMs);
    }
    // Separate from the branches above, because a row may expect a hand-off as well as a request,
    // as single sign-on by redirects does.
    if (!served.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(m_other.count(served), servedBefore + 1, kTimeoutMs);
    // In the rows that stay where they are, the address matches from the start and this wait ends
    // at once. The address is therefore compared again when loading has stopped, to catch a
    // navigation still under way.
    QTRY_COMPARE_WITH_TIMEOUT(clientPage->url().toString(), shows, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!clientPage->isLoading(), kTimeoutMs);
    QCOMPARE(clientPage->url().toString(), shows);
    // An exact count: a second hand-off fails the row, as does one in a row that expects none.
    QCOMPARE(handedOff.size(), handOff.isEmpty() ? 0 : 1);
    if (!handOff.isEmpty())
        QCOMPARE(handedOff.at(0).at(0).toString(), handOff);
    QCOMPARE(browser.calls(),
             opener.isEmpty() ? QStringList() : QStringList{QStringLiteral("1|") + opener});
}

// The loop counts i from 0 to 99, so the addresses run from /storm?0 to /storm?99 and can be told
// apart in the log.
void TestNavigation::oneClickStartsTheBrowserOnce()
{
    // A page that answers one click with 100 navigations away (the engine judges up to 200 in
    // ten seconds, then drops them itself): the browser starts once.
    m_maker.setPage(
        QStringLiteral("/game/storm"),
        page(resolve(
                 QStringLiteral(
                     "<button id=\"storm\" style=\"width:200px;height:100px\" onclick=\"for (var i "
                     "= 0; i &lt; 100; ++i) location.href = '%1/storm?' + i;\">storm</button>"
                     "<a id=\"again\" href=\"%1/again\">again</a>")
                     .arg(kOther)))
            .toUtf8());
    RecordingOpener browser;
    ClientPage* clientPage = openPage(NavigationPolicy::Role::Game);
    QVERIFY(clientPage);
    QSignalSpy loaded(clientPage, &QWebEnginePage::loadFinished);
    clientPage->navigate(resolve(kMaker + QStringLiteral("/game/storm")));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kTimeoutMs);
    QVERIFY(clickElement(m_view.get(), QStringLiteral("#storm")));
    QTRY_COMPARE_WITH_TIMEOUT(browser.calls().size(), 1, kTimeoutMs);
    QVERIFY(browser.calls().at(0).startsWith(resolve(QStringLiteral("1|") + kOther + "/storm?")));
    // The last of them has been judged: went nowhere, as did all but the first.
    const QString last = resolve(QStringLiteral("站外页面未打开:") + kOther + "/storm?99");
    // Waiting for the refusal of number 99 keeps the burst from running into the next click. The
    // line must match in full, since a beginning such as /storm?9 would also fit others.
    QTRY_VERIFY_WITH_TIMEOUT(m_debugLines.contains(last), kTimeoutMs);

    // The next of the player's clicks is the next start.
    QVERIFY(clickElement(m_view.get(), QStringLiteral("#again")));
    // Two calls with /again as the second also show that no other address of the burst got through
    // in the meantime.
    QTRY_COMPARE_WITH_TIMEOUT(browser.calls().size(), 2, kTimeoutMs);
    QCOMPARE(browser.calls().at(1), resolve(QStringLiteral("1|") + kOther + "/again"));
    // The addresses went to the recorder or were refused, so the other site must not have seen a
    // request from the view itself.
    QCOMPARE(m_other.count(QStringLiteral("/storm")), 0);
    QCOMPARE(m_other.count(QStringLiteral("/again")), 0);
    QCOMPARE(clientPage->url().toString(), resolve(kMaker + QStringLiteral("/game/storm")));
}

int main(int argc, char** argv)
{
    TestHome home;
    // Host names for the two sites: the maker's on 127.0.0.1, everything else on 127.0.0.2.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-background-networking --disable-gpu "
            "--host-resolver-rules=\"MAP *.tervox.test 127.0.0.1,MAP *.test 127.0.0.2\"");
    prepareBrowserTest();
    QApplication app(argc, argv);
    // Declared after the application, so it is destroyed first: it may still hold a widget, which
    // needs a living QApplication.
    TestNavigation test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_navigation.moc"
