#include "browsertest.h"
#include "launcherdriver.h"
#include "login/loginbrowser.h"
#include "res/strings.h"
#include "settings/settings.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "update/versioncheck.h"
#include "web/webprofile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The same rectangle as the panel's 0,0 1600 x 800 area adjusted by 337, 175, -277, -99: the width
// is 1600 - 337 - 277 = 986 and the height 800 - 175 - 99 = 526. The number has to change together
// with the two adjusted() calls below.
const QRect kDisplay(337, 175, 986, 526);

// Stands in for the login panel: a 1600 x 800 window that records every address the browser
// reports, at the moment it is reported.
class PanelWindow final : public QWidget
{
public:
    QStringList reported;
    // Optional hook, called while the signal is still being delivered, so a test can look at the
    // browser's state at the very moment of the report.
    std::function<void()> onNavigation;

    void watch(LoginBrowser* browser)
    {
        // The address is stored before the hook runs, so the hook can already read it. Passing
        // this as the context drops the connection when the panel is destroyed.
        connect(browser, &LoginBrowser::navigationRequested, this, [this](const QString& url) {
            reported << url;
            if (onNavigation)
                onNavigation();
        });
    }
    // On an empty list the index is -1, for which value() returns an empty string, where last()
    // must not be called.
    QString lastReported() const { return reported.value(reported.size() - 1); }
};

} // namespace

class TestLoginBrowser final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, then init() and cleanup() around each test function and
    // around each row of its _data function. Rows therefore start with a new browser too.
    void initTestCase();
    void init();
    void cleanup();
    void hiddenUntilTheFirstDocument();
    void versionCheckOncePerObject_data();
    void versionCheckOncePerObject();
    void versionCheckWritesTheRequestLineOnce();
    void marker_data();
    void marker();
    void everyNavigationIsReported();
    void withoutHostNothingIsSent();
    void loginThroughThePageForm_data();
    void loginThroughThePageForm();
    void noScrollBars();
    void portalDown();
    void portalSaysNothing();

private:
    // The panel's set-up order: host, activation over the whole panel, display rectangle,
    // navigation, then the empty rectangle that hides the page until it has loaded.
    void setUpLikeThePanel(const QString& url);
    bool waitForDocument(qsizetype count);

    // One portal serves the whole run, so its request counts carry over from test to test and from
    // row to row. Tests take a count first and compare the difference.
    PortalProcess m_portal;
    PanelWindow* m_panel = nullptr;
    std::unique_ptr<LoginBrowser> m_form;
    // How often firstDocumentLoaded was emitted in the current test. Except in
    // versionCheckWritesTheRequestLineOnce(), the signal is only counted and checkClientVersion()
    // is not called.
    int m_versionChecks = 0;
    // Addresses of the successful loads since init(), oldest first. Tests that replace m_form
    // connect the new page themselves and append a plain word such as "ok" instead, so there only
    // the number of entries counts.
    QStringList m_complete;
    QStringList m_finished; // every finished load, failed ones included
    // Loads that finished while the client's notice was up: the notices. Told by the browser's
    // state, not by the page's address, which may already name the next load when one ends.
    int m_noticesLoaded = 0;
};

void TestLoginBrowser::initTestCase()
{
    // When this fails, Qt Test runs none of the test functions.
    QVERIFY(m_portal.start());
}

void TestLoginBrowser::init()
{
    // Each test starts logged out.
    clientWebProfile()->cookieStore()->deleteAllCookies();
    m_versionChecks = 0;
    m_complete.clear();
    m_finished.clear();
    m_noticesLoaded = 0;
    m_panel = new PanelWindow;
    m_panel->setGeometry(0, 0, 1600, 800);
    m_panel->show();
    // isVisible() on an embedded view is true only while its ancestors are shown as well, so the
    // panel has to be up before a test asks about the view.
    QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    m_form = std::make_unique<LoginBrowser>();
    m_panel->watch(m_form.get());
    connect(m_form.get(), &LoginBrowser::firstDocumentLoaded, this, [this] {
        ++m_versionChecks;
        // The page is still hidden while the check runs.
        QVERIFY(!m_form->view()->isVisible());
    });
    // loadFinished belongs to the main document: a finished frame adds no entry of its own, and a
    // redirected load adds one, under its final address.
    connect(m_form->page(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        const QString url = m_form->page()->url().toString();
        m_finished << url;
        if (ok)
            m_complete << url;
        if (ok && m_form->showsUnreachableNotice())
            ++m_noticesLoaded;
    });
}

void TestLoginBrowser::cleanup()
{
    // Once placed, the view is a child widget of the panel, and deleting a widget deletes its
    // children. The browser therefore goes first, while its view still exists.
    m_form.reset();
    delete m_panel;
    m_panel = nullptr;
}

void TestLoginBrowser::setUpLikeThePanel(const QString& url)
{
    m_form->setHostWindow(m_panel);
    QVERIFY(m_form->placeInHost());
    // This is the place the view takes once the first document has loaded, whereas setViewRect()
    // below acts on the view now. That is why the tests find kDisplay as the geometry although the
    // last rectangle given here is empty.
    m_form->setDisplayRect(m_panel->rect().adjusted(337, 175, -277, -99));
    QVERIFY(m_form->navigate(url));
    QVERIFY(m_form->setViewRect(QRect(0, 0, 0, 0)));
}

// Waits for a running total since init(), not for further loads: a test passes 1 for its first
// document and 2 for the next. Failed loads do not count in the lists init() fills, so a test that
// expects a failure watches loadFinished itself. Gives false after 30 seconds.
bool TestLoginBrowser::waitForDocument(qsizetype count)
{
    return QTest::qWaitFor([&] { return m_complete.size() >= count; }, 30000);
}

void TestLoginBrowser::hiddenUntilTheFirstDocument()
{
    QList<bool> visibleAtCommand;
    m_panel->onNavigation = [&] {
        visibleAtCommand << m_form->view()->isVisible();
    };
    setUpLikeThePanel(m_portal.url(QStringLiteral("/pc/index.phtml?game=cvln")));
    QVERIFY(!m_form->view()->isVisible());

    QVERIFY(waitForDocument(1));
    QCOMPARE(m_versionChecks, 1);
    QVERIFY(m_form->firstDocumentSeen());
    QVERIFY(m_form->view()->isVisible());
    QCOMPARE(m_form->view()->geometry(), kDisplay);
    QCOMPARE(m_form->view()->parentWidget(), m_panel);
    // Exactly one report came, and the view was hidden at that moment. A second report would
    // lengthen the list and fail here.
    QCOMPARE(visibleAtCommand, QList<bool>{false});
}

void TestLoginBrowser::versionCheckOncePerObject_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("reload") << "reload";
    QTest::newRow("another page") << "navigate";
    QTest::newRow("page with frames") << "frames";
}

void TestLoginBrowser::versionCheckOncePerObject()
{
    QFETCH(QString, then);
    setUpLikeThePanel(m_portal.url(QStringLiteral("/pc/index.phtml?game=cvln")));
    QVERIFY(waitForDocument(1));
    QCOMPARE(m_versionChecks, 1);

    // The words come from the data rows; "frames" takes the last branch. There the base address
    // makes the relative frame sources resolve against the portal, and the page with its two
    // frames still counts as one document.
    if (then == QLatin1String("reload"))
        m_form->page()->triggerAction(QWebEnginePage::Reload);
    else if (then == QLatin1String("navigate"))
        m_form->navigate(m_portal.url(QStringLiteral("/pc/forum.phtml")));
    else
        m_form->page()->setHtml(
            QStringLiteral("<iframe src='/play/news'></iframe><iframe src='/play/help'></iframe>"),
            QUrl(m_portal.baseUrl() + u'/'));
    QVERIFY(waitForDocument(2));
    QCOMPARE(m_versionChecks, 1);
    QVERIFY(m_form->view()->isVisible());
    QCOMPARE(m_form->view()->geometry(), kDisplay);

    // A new object checks again.
    const qsizetype done = m_complete.size();
    // The hooks from init() went to the old object and end with it, so both signals are connected
    // again. The counter is not reset: one check from the old object and one from the new make the
    // 2 expected below.
    m_form = std::make_unique<LoginBrowser>();
    m_panel->watch(m_form.get());
    connect(m_form.get(), &LoginBrowser::firstDocumentLoaded, this, [this] { ++m_versionChecks; });
    connect(m_form->page(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_complete << (ok ? QStringLiteral("ok") : QStringLiteral("failed"));
    });
    setUpLikeThePanel(m_portal.url(QStringLiteral("/play/news")));
    QVERIFY(waitForDocument(done + 1));
    QCOMPARE(m_versionChecks, 2);
}

void TestLoginBrowser::versionCheckWritesTheRequestLineOnce()
{
    // The real check: its line lands in the update log, once, though the page reloads.
    QVERIFY(QDir().mkpath(userDataFolder() + QStringLiteral("res")));
    // No separator is put between the two parts, so userDataFolder() has to end with one. Removing
    // the log first keeps lines of earlier runs out of the count.
    const QString log = userDataFolder() + QStringLiteral("res/update.log");
    QFile::remove(log);
    // Replaces the browser from init(), whose hook merely counts, with one that is connected to
    // the real check.
    m_form = std::make_unique<LoginBrowser>();
    m_panel->watch(m_form.get());
    // As the normal start wires it.
    connect(m_form.get(), &LoginBrowser::firstDocumentLoaded, this, [] { checkClientVersion(); });
    connect(m_form->page(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok)
            m_complete << QStringLiteral("ok");
    });
    setUpLikeThePanel(m_portal.url(QStringLiteral("/pc/index.phtml?game=cvln")));
    QVERIFY(waitForDocument(1));
    m_form->page()->triggerAction(QWebEnginePage::Reload);
    QVERIFY(waitForDocument(2));

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The log is read as UTF-16 in the machine's byte order, two bytes to a code unit, hence the
    // halved size.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    QCOMPARE(text.count(QStringLiteral("getClientVersion.php?p=9211&g=corval&v=")), 1);
}

// The marker is matched as a plain lower-case substring of the address: it counts inside another
// parameter's value, as in next=x_play_gamecode_y, but not in other capitals. handedOver means
// that the panel gets the address and the portal no request.
void TestLoginBrowser::marker_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("handedOver");

    const QString play = QStringLiteral("/play?play_gamecode=0123abcd&server=2");
    QTest::newRow("top document") << "top" << play << true;
    QTest::newRow("in a frame") << "frame" << play << true;
    QTest::newRow("anywhere in the query") << "top"
                                           << "/play/help?next=x_play_gamecode_y" << true;
    QTest::newRow("capitals") << "top"
                              << "/play?PLAY_GAMECODE=0123abcd&server=2" << false;
    QTest::newRow("mixed case in a frame") << "frame"
                                           << "/play?Play_GameCode=0123abcd&server=2" << false;
}

void TestLoginBrowser::marker()
{
    QFETCH(QString, how);
    QFETCH(QString, path);
    QFETCH(bool, handedOver);

    setUpLikeThePanel(m_portal.url(QStringLiteral("/pc/forum.phtml")));
    QVERIFY(waitForDocument(1));
    const QString target = m_portal.url(path);
    // The count is taken by path without the query: for /play?play_gamecode=0123abcd&server=2 it
    // is that of /play. Earlier rows may have raised it already, hence the starting value.
    const QString servedPath = QUrl(target).path();
    const qint64 served = m_portal.requestCount(servedPath);

    if (how == QLatin1String("top"))
        runScript(m_form->page(), QStringLiteral("location.href = '%1';").arg(target));
    else
        runScript(m_form->page(),
                  QStringLiteral("var f = document.createElement('iframe'); f.src = '%1';"
                                 "document.body.appendChild(f);")
                      .arg(target));
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->reported.contains(target), 30000);
    if (!handedOver) {
        // A navigation that goes through is reported before its request has reached the portal, so
        // the count has to be waited for. The load may also end as failed, which is why m_finished
        // is asked and not m_complete.
        QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(servedPath), served + 1, 30000);
        // A navigation started while this one commits may be dropped by the engine.
        if (how == QLatin1String("top"))
            QTRY_VERIFY_WITH_TIMEOUT(m_finished.contains(target), 30000);
    }

    // Settle with a navigation of our own before looking at what the portal served.
    const QString sentinel = m_portal.url(QStringLiteral("/play/news?sentinel"));
    // A request that must not happen cannot be waited for. Once this later load is complete, a
    // request for the target would have had its time to show up in the count. The query makes the
    // address unlike any other in the test, so the wait cannot be met by an earlier load.
    m_form->navigate(sentinel);
    QTRY_VERIFY_WITH_TIMEOUT(m_complete.contains(sentinel), 30000);
    QCOMPARE(m_portal.requestCount(servedPath), served + (handedOver ? 0 : 1));
    if (handedOver)
        QVERIFY(!m_complete.contains(target));
    // Being refused or let through makes no difference here: the panel hears of the address once,
    // not again when a load follows.
    QCOMPARE(m_panel->reported.count(target), 1);
}

void TestLoginBrowser::everyNavigationIsReported()
{
    setUpLikeThePanel(m_portal.url(QStringLiteral("/")));
    // "/" redirects to the login page: both addresses are reported, in order, and nothing else
    // changes.
    QVERIFY(waitForDocument(1));
    const QString login = m_portal.url(QStringLiteral("/pc/index.phtml?game=cvln"));
    QCOMPARE(m_panel->reported.value(0), m_portal.url(QStringLiteral("/")));
    QVERIFY(m_panel->reported.contains(login));
    QCOMPARE(m_panel->lastReported(), login);
    // The redirect leaves a single finished load, under the address it ended at, although two
    // addresses were reported.
    QCOMPARE(m_complete, QStringList{login});
}

void TestLoginBrowser::withoutHostNothingIsSent()
{
    const qint64 served = m_portal.requestCount(QStringLiteral("/play"));
    // setHostWindow() is not called in this test. The first address carries the marker and yields
    // no successful load, so the one document waited for is the second address.
    m_form->navigate(m_portal.url(QStringLiteral("/play?play_gamecode=1&server=1")));
    m_form->navigate(m_portal.url(QStringLiteral("/play/news")));
    QVERIFY(waitForDocument(1));
    QVERIFY(m_panel->reported.isEmpty());
    // The marker is still refused.
    QCOMPARE(m_portal.requestCount(QStringLiteral("/play")), served);
}

void TestLoginBrowser::loginThroughThePageForm_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("submitWithEnter");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("click the button") << "corvalin" << false << true;
    QTest::newRow("press Enter") << "corvalin" << true << true;
    QTest::newRow("wrong password") << "goldfish" << false << false;
}

void TestLoginBrowser::loginThroughThePageForm()
{
    QFETCH(QString, password);
    QFETCH(bool, submitWithEnter);
    QFETCH(bool, accepted);

    setUpLikeThePanel(m_portal.url(QStringLiteral("/pc/index.phtml?game=cvln")));
    QVERIFY(waitForDocument(1));
    QWebEngineView* view = m_form->view();
    QWebEnginePage* page = m_form->page();
    const qint64 played = m_portal.requestCount(QStringLiteral("/play"));

    QVERIFY(clickElement(view, QStringLiteral("#username")));
    // Clicks are handled by the page asynchronously. Typing before the field has the focus would
    // send the characters elsewhere, so the focus is awaited before each text.
    QTRY_COMPARE_WITH_TIMEOUT(
        runScript(page, QStringLiteral("document.activeElement.id")).toString(),
        QStringLiteral("username"), 10000);
    typeText(view, QStringLiteral("player"));
    QVERIFY(clickElement(view, QStringLiteral("#password")));
    QTRY_COMPARE_WITH_TIMEOUT(
        runScript(page, QStringLiteral("document.activeElement.id")).toString(),
        QStringLiteral("password"), 10000);
    typeText(view, password);
    if (submitWithEnter)
        QTest::keyClick(m_form->inputWidget(), Qt::Key_Return);
    else
        QVERIFY(clickElement(view, QStringLiteral("#login-button")));
    // The login page was the first document, the answer to the form is the second: the same page
    // with an error, or the server list.
    QVERIFY(waitForDocument(2));

    if (!accepted) {
        QCOMPARE(
            runScript(page, QStringLiteral("!!document.getElementById('login-error')")).toBool(),
            true);
        QVERIFY(!m_panel->lastReported().contains(QStringLiteral("play_gamecode")));
        QVERIFY(view->isVisible());
        return;
    }

    const QString servers = m_complete.last();
    QVERIFY(servers.contains(QStringLiteral("/pc/servers.phtml")));
    QVERIFY(clickElement(view, QStringLiteral("#server-1")));
    // The base address is escaped because its dots would otherwise match any character. The game
    // code has to be exactly 32 lower-case hexadecimal digits, and server=1 matches the element
    // clicked above.
    const QRegularExpression play(QStringLiteral("^%1/play\\?play_gamecode=[0-9a-f]{32}&server=1$")
                                      .arg(QRegularExpression::escape(m_portal.baseUrl())));
    QTRY_VERIFY_WITH_TIMEOUT(play.match(m_panel->lastReported()).hasMatch(), 30000);
    const QString handed = m_panel->lastReported();
    QCOMPARE(m_panel->reported.last(), handed);

    // The panel's browser never loaded the play address; the page still shows the server list.
    QCOMPARE(m_portal.requestCount(QStringLiteral("/play")), played);
    QCOMPARE(page->url().toString(), servers);

    // The address works for another view of the same profile: the login's cookie reaches it.
    QWebEnginePage game(clientWebProfile());
    QSignalSpy loaded(&game, &QWebEnginePage::loadFinished);
    game.load(QUrl(handed));
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(runScript(&game, QStringLiteral("document.getElementById('player-name').textContent"))
                 .toString(),
             QStringLiteral("player"));
    QCOMPARE(m_portal.requestCount(QStringLiteral("/play")), played + 1);
}

void TestLoginBrowser::noScrollBars()
{
    setUpLikeThePanel(m_portal.url(QStringLiteral("/play/news")));
    QVERIFY(waitForDocument(1));
    // The content is larger than the 986 x 526 view both ways, so each direction would need a bar.
    // innerWidth includes a scroll bar and clientWidth of the root element does not, which makes
    // the difference the bar's thickness. The doctype matters: in quirks mode the root element's
    // clientHeight is not the height of the viewport.
    m_form->page()->setHtml(QStringLiteral("<!DOCTYPE html><body style='margin:0'>"
                                           "<div style='width:3000px;height:5000px'></div>"));
    QVERIFY(waitForDocument(2));
    // With scroll bars the layout viewport would be narrower than the window.
    QTRY_COMPARE_WITH_TIMEOUT(
        runScript(m_form->page(),
                  QStringLiteral("[window.innerWidth - document.documentElement.clientWidth,"
                                 " window.innerHeight - document.documentElement.clientHeight]"))
            .toList(),
        (QVariantList{0, 0}), 10000);
    QCOMPARE(m_form->view()->width(), kDisplay.width());
}

void TestLoginBrowser::portalDown()
{
    // Started only to obtain a real address, then stopped so that nothing answers there. m_portal
    // stays up for the other tests.
    PortalProcess gone;
    QVERIFY(gone.start());
    const QString url = gone.url(QStringLiteral("/pc/index.phtml?game=cvln"));
    gone.stop();

    // Created before the navigation so that an early failure is not missed. waitForDocument()
    // would not do, as it ignores failed loads.
    QSignalSpy finished(m_form->page(), &QWebEnginePage::loadFinished);
    setUpLikeThePanel(url);
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), false);
    // The engine's error page completes like any first document: the version check runs (while
    // the page is still hidden), then the page shows at its place.
    QCOMPARE(m_versionChecks, 1);
    QVERIFY(m_form->view()->isVisible());
    QCOMPARE(m_form->view()->geometry(), kDisplay);
    QCOMPARE(m_panel->reported.value(0), url);

    // Reloading the error page shows it again; the check stays done.
    QSignalSpy again(m_form->page(), &QWebEnginePage::loadFinished);
    m_form->page()->triggerAction(QWebEnginePage::Reload);
    QVERIFY(again.wait(30000));
    QCOMPARE(m_versionChecks, 1);
    QVERIFY(m_form->view()->isVisible());
}

void TestLoginBrowser::portalSaysNothing()
{
    FixtureServer portal;
    portal.setPage(QStringLiteral("/pc/index.phtml"), "<!doctype html><p id='login'>login</p>");
    // While held, the portal counts requests but does not answer them, so the load neither
    // succeeds nor fails by itself and only the browser's time limit can end it.
    portal.setHeld(true);
    const QString url = portal.baseUrl() + QStringLiteral("/pc/index.phtml?game=cvln");
    const auto notices = [this] {
        return m_noticesLoaded;
    };
    // One second keeps the two unanswered loads short. It is set before openLoginPage(), which
    // starts the watched load.
    m_form->setLoadTimeout(1000ms);
    m_form->setHostWindow(m_panel);
    QVERIFY(m_form->placeInHost());
    m_form->setDisplayRect(m_panel->rect().adjusted(337, 175, -277, -99));
    QVERIFY(m_form->openLoginPage(url));
    // A default QRect equals QRect(0, 0, 0, 0), so this hides the page just as setUpLikeThePanel()
    // does.
    QVERIFY(m_form->setViewRect(QRect()));

    // The client's notice comes in the login page's place, as the first document: the version
    // check runs (while it is still hidden), then it shows where the page would.
    QTRY_COMPARE_WITH_TIMEOUT(notices(), 1, 30000);
    QVERIFY(m_form->showsUnreachableNotice());
    QCOMPARE(m_versionChecks, 1);
    QVERIFY(m_form->view()->isVisible());
    QCOMPARE(m_form->view()->geometry(), kDisplay);
    QCOMPARE(m_form->page()->title(), Texts::loginUnreachableTitle());
    QCOMPARE(
        runScript(m_form->page(), QStringLiteral("document.getElementById('address').textContent"))
            .toString(),
        url);
    QCOMPARE(portal.count(QStringLiteral("/pc/index.phtml")), 1);

    // Its retry asks for the page again, watched again: still nothing, so the notice again.
    QVERIFY(clickElement(m_form->view(), QStringLiteral("#retry")));
    // The second request proves that the click reached the portal and did not merely show the old
    // notice again.
    QTRY_COMPARE_WITH_TIMEOUT(portal.count(QStringLiteral("/pc/index.phtml")), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(notices(), 2, 30000);
    QVERIFY(m_form->showsUnreachableNotice());

    // The portal answers: the retry brings the login page, the check stays done.
    portal.setHeld(false);
    // Set back before the click, since the retry is watched as well: with one second left in
    // place, a slow machine could get the notice although the portal answers.
    m_form->setLoadTimeout(LoadWatchdog::kDefaultTimeout);
    QVERIFY(clickElement(m_form->view(), QStringLiteral("#retry")));
    QTRY_VERIFY_WITH_TIMEOUT(m_complete.contains(url), 30000);
    QVERIFY(!m_form->showsUnreachableNotice());
    QCOMPARE(
        runScript(m_form->page(), QStringLiteral("!!document.getElementById('login')")).toBool(),
        true);
    QCOMPARE(m_versionChecks, 1);
    QCOMPARE(notices(), 2);
    // One report from openLoginPage() and one from each of the two retries.
    QCOMPARE(m_panel->reported.filter(QStringLiteral("/pc/index.phtml")).size(), 3);
}

// The .moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
CORVALIN_BROWSER_TEST_MAIN(TestLoginBrowser)
#include "tst_loginbrowser.moc"
