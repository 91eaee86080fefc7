// The one page class in its two roles: what the options the login and the game pass change, on
// real pages of the demo portal.
#include "browsertest.h"
#include "launcherdriver.h"
#include "mainwndtest.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "web/clientpage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <memory>

Q_DECLARE_METATYPE(NavigationPolicy::Role)

class TestClientPage final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void theGameAddress_data();
    void theGameAddress();
    void clicksOnlyWhenAsked_data();
    void clicksOnlyWhenAsked();
    void pointerLock_data();
    void pointerLock();
    void clipboardWrite_data();
    void clipboardWrite();

private:
    ClientPage* openPage(const ClientPage::Options& options);
    // The game's page at `maker`'s /game with a frame of `other`'s /ad to its right, both made by
    // `page` (given what goes into the document besides), loaded in the game's role; null when
    // it did not load.
    ClientPage* openFramedGame(FixtureServer& maker, FixtureServer& other,
                               QByteArray (*page)(const QString& extra));

    PortalProcess m_portal;
    std::unique_ptr<QWebEngineView> m_view;
};

void TestClientPage::initTestCase()
{
    QVERIFY(m_portal.start());
}

void TestClientPage::cleanup()
{
    m_view.reset();
}

ClientPage* TestClientPage::openPage(const ClientPage::Options& options)
{
    m_view = std::make_unique<QWebEngineView>();
    auto* page = new ClientPage(options, nullptr, m_view.get());
    m_view->setPage(page);
    m_view->resize(600, 400);
    m_view->show();
    return QTest::qWaitForWindowExposed(m_view.get()) ? page : nullptr;
}

ClientPage* TestClientPage::openFramedGame(FixtureServer& maker, FixtureServer& other,
                                           QByteArray (*page)(const QString& extra))
{
    if (!maker.isListening() || !other.isListening())
        return nullptr;
    other.setPage(QStringLiteral("/ad"), page({}));
    maker.setPage(QStringLiteral("/game"),
                  page(QStringLiteral("<iframe id='ad' src='%1/ad' style='position:absolute;"
                                      "left:300px;top:0;width:300px;height:200px;"
                                      "border:0'></iframe>")
                           .arg(other.baseUrl())));
    ClientPage::Options options;
    options.role = NavigationPolicy::Role::Game;
    ClientPage* game = openPage(options);
    if (!game)
        return nullptr;
    QSignalSpy completed(game, &ClientPage::documentCompleted);
    game->navigate(maker.baseUrl() + QStringLiteral("/game"));
    if (!QTest::qWaitFor([&] { return completed.size() == 1; }, 30000) ||
        !QTest::qWaitFor([&] { return other.count(QStringLiteral("/ad")) == 1; }, 30000))
        return nullptr;
    return game;
}

void TestClientPage::theGameAddress_data()
{
    QTest::addColumn<NavigationPolicy::Role>("role");
    QTest::addColumn<bool>("handedOff");
    QTest::newRow("the login hands it off") << NavigationPolicy::Role::Login << true;
    QTest::newRow("the game loads it") << NavigationPolicy::Role::Game << false;
}

void TestClientPage::theGameAddress()
{
    QFETCH(NavigationPolicy::Role, role);
    QFETCH(bool, handedOff);

    ClientPage::Options options;
    options.role = role;
    ClientPage* page = openPage(options);
    QVERIFY(page);
    QSignalSpy reached(page, &ClientPage::gameAddressReached);
    QSignalSpy completed(page, &ClientPage::documentCompleted);
    QSignalSpy requested(page, &ClientPage::navigationRequested);
    const QString news = m_portal.url(QStringLiteral("/play/news"));
    page->navigate(news);
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 30000);
    const qint64 served = m_portal.requestCount(QStringLiteral("/pc/forum.phtml"));

    const QString play = m_portal.url(QStringLiteral("/pc/forum.phtml?play_gamecode=7"));
    page->navigate(play);
    if (handedOff) {
        QTRY_COMPARE_WITH_TIMEOUT(reached.size(), 1, 30000);
        QCOMPARE(reached.first().first().toString(), play);
        // Cancelled: the page stays where it was and the server never sees the address.
        QCOMPARE(page->url().toString(QUrl::FullyEncoded), news);
        QCOMPARE(m_portal.requestCount(QStringLiteral("/pc/forum.phtml")), served);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 2, 30000);
        QCOMPARE(completed.last().first().toString(), play);
        QCOMPARE(reached.size(), 0);
    }
    QCOMPARE(requested.last().first().toString(), play);
}

void TestClientPage::clicksOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("reportsClicks");
    QTest::newRow("the game's page reports them") << true;
    QTest::newRow("the login's does not") << false;
}

void TestClientPage::clicksOnlyWhenAsked()
{
    QFETCH(bool, reportsClicks);

    ClientPage::Options options;
    options.reportsClicks = reportsClicks;
    ClientPage* page = openPage(options);
    QVERIFY(page);
    QSignalSpy completed(page, &ClientPage::documentCompleted);
    // The page keeps its link from navigating and counts the clicks it saw itself.
    page->setHtml(QStringLiteral("<html><body style='margin:0'>"
                                 "<a id='help' href='/play/help' "
                                 "style='display:block;width:200px;height:40px'>help</a>"
                                 "<script>window.seen = 0; document.addEventListener('click',"
                                 "function (e) { e.preventDefault(); ++window.seen; });</script>"
                                 "</body></html>"),
                  QUrl(m_portal.baseUrl() + u'/'));
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 30000);

    DebugLines sink;
    QSignalSpy clicked(page, &ClientPage::linkClicked);
    QVERIFY(clickElement(m_view.get(), QStringLiteral("#help")));
    QTRY_COMPARE_WITH_TIMEOUT(runScript(page, QStringLiteral("window.seen")).toInt(), 1, 20000);
    const QString line =
        QStringLiteral("单击事件:%1\r\n").arg(m_portal.url(QStringLiteral("/play/help")));
    if (reportsClicks) {
        QTRY_COMPARE_WITH_TIMEOUT(sink.lines(), QStringList{line}, 20000);
        QCOMPARE(clicked.size(), 1);
    } else {
        // The observer's report would have come before the page's answer above.
        QCOMPARE(sink.lines(), QStringList());
        QCOMPARE(clicked.size(), 0);
    }
}

namespace {

// A document that reports its pointer lock's changes to its own server, /lock/on, /lock/off and
// /lock/error, and asks for the lock on its element #pad when clicked there (with
// window.lockOnClick) or told to (window.ask(), or the message "lock"; any other message sets
// lockOnClick and is answered with /lock/armed).
QByteArray lockingPage(const QString& extra)
{
    return QStringLiteral(
               "<!doctype html><html><body style='margin:0'>"
               "<div id='pad' style='position:absolute;left:0;top:0;width:300px;height:200px'>"
               "</div>%1<script>"
               "function report(what) { new Image().src = '/lock/' + what + '?' + Math.random(); }"
               "document.addEventListener('pointerlockchange', function () {"
               "  report(document.pointerLockElement ? 'on' : 'off'); });"
               "document.addEventListener('pointerlockerror', function () { report('error'); });"
               "window.ask = function () {"
               "  var asked = document.getElementById('pad').requestPointerLock();"
               "  if (asked) asked.catch(function () {}); };"
               "document.getElementById('pad').addEventListener('click', function () {"
               "  if (window.lockOnClick) window.ask(); });"
               "window.addEventListener('message', function (e) {"
               "  if (e.data === 'lock') { window.ask(); return; }"
               "  window.lockOnClick = true; report('armed'); });"
               "</script></body></html>")
        .arg(extra)
        .toUtf8();
}

} // namespace

void TestClientPage::pointerLock_data()
{
    QTest::addColumn<bool>("frameAsks"); // else the maker's page itself
    // Where the player clicked before: 0 nowhere, 1 the maker's page, 2 the other site's frame.
    QTest::addColumn<int>("clickIn");
    // What the document that asked may hear: "on" (it holds the lock), "error" (refused), "off"
    // (it was given the lock and it was taken back before its scripts saw it).
    QTest::addColumn<QStringList>("answers");

    QTest::newRow("the maker's page without a gesture") << false << 0 << QStringList{"error"};
    QTest::newRow("the maker's page on the player's click") << false << 1 << QStringList{"on"};
    // The engine asks in the page's name, so the frame may be given the lock: it is taken back.
    QTest::newRow("another site's frame after a click in the maker's page")
        << true << 1 << QStringList{"off", "error"};
    QTest::newRow("another site's frame on a click in it") << true << 2 << QStringList{"error"};
}

void TestClientPage::pointerLock()
{
    QFETCH(bool, frameAsks);
    QFETCH(int, clickIn);
    QFETCH(QStringList, answers);

    // The maker's site is the portal's host; a loopback address of its own is another site.
    FixtureServer maker;
    FixtureServer other(QHostAddress(QStringLiteral("127.0.0.2")));
    ClientPage* page = openFramedGame(maker, other, lockingPage);
    QVERIFY(page);
    const auto postToFrame = [&](const char* message) {
        runScript(page, QStringLiteral("document.getElementById('ad').contentWindow"
                                       ".postMessage('%1', '*'); true")
                            .arg(QLatin1String(message)));
    };

    FixtureServer& asking = frameAsks ? other : maker;
    if (clickIn == 0) {
        // The page has the keyboard focus, as the game view has it, without the player's input.
        m_view->activateWindow();
        m_view->focusProxy()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(runScript(page, QStringLiteral("document.hasFocus()")).toBool(),
                                 20000);
        runScript(page, QStringLiteral("window.ask(); true"));
    } else {
        if (frameAsks && clickIn == 2) {
            postToFrame("arm");
            QTRY_COMPARE_WITH_TIMEOUT(other.count(QStringLiteral("/lock/armed")), 1, 20000);
        } else if (!frameAsks) {
            runScript(page, QStringLiteral("window.lockOnClick = true"));
        }
        QVERIFY(clickPoint(m_view.get(), QPoint(clickIn == 1 ? 150 : 450, 100)));
        if (frameAsks && clickIn == 1)
            postToFrame("lock");
    }
    const auto heard = [&](const QString& answer) {
        return asking.count(QStringLiteral("/lock/") + answer);
    };
    const QStringList all = {QStringLiteral("on"), QStringLiteral("off"), QStringLiteral("error")};
    const auto answered = [&] {
        QStringList seen;
        for (const QString& answer : all) {
            if (heard(answer) > 0)
                seen << answer;
        }
        return seen;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!answered().isEmpty(), 20000);
    for (const QString& answer : answered())
        QVERIFY2(answers.contains(answer), qPrintable(answer));
    const bool held = answers == QStringList{QStringLiteral("on")};
    QCOMPARE(runScript(page, QStringLiteral("document.pointerLockElement !== null")).toBool(),
             held);
    QCOMPARE(maker.count(QStringLiteral("/lock/on")), held ? 1 : 0);
    // A frame's lock goes before the frame's own scripts see it.
    QCOMPARE(other.count(QStringLiteral("/lock/on")), 0);
}

namespace {

// A document that writes its text, "written by <its host>", through the clipboard's API when
// clicked (#pad) or told to (the message "write"), and tries to read it when told "read";
// reporting to its own server /clip/write/ok, /clip/write/<error>, /clip/read/ok,
// /clip/read/<error>.
QByteArray copyingPage(const QString& extra)
{
    return QStringLiteral(
               "<!doctype html><html><body style='margin:0'>"
               "<div id='pad' style='position:absolute;left:0;top:0;width:300px;height:200px'>"
               "</div>%1<script>"
               "function report(what) { new Image().src = '/clip/' + what + '?' + Math.random(); }"
               "window.write = function () {"
               "  navigator.clipboard.writeText('written by ' + location.hostname).then("
               "    function () { report('write/ok'); },"
               "    function (e) { report('write/' + e.name); }); };"
               "window.read = function () {"
               "  navigator.clipboard.readText().then(function () { report('read/ok'); },"
               "    function (e) { report('read/' + e.name); }); };"
               "document.getElementById('pad').addEventListener('click', function () {"
               "  window.write(); });"
               "window.addEventListener('message', function (e) {"
               "  if (e.data === 'write') window.write(); else window.read(); });"
               "</script></body></html>")
        .arg(extra)
        .toUtf8();
}

} // namespace

void TestClientPage::clipboardWrite_data()
{
    QTest::addColumn<bool>("frameWrites"); // else the maker's page itself
    // Where the player clicked first: 0 nowhere, 1 the maker's page, 2 the other site's frame.
    QTest::addColumn<int>("clickIn");
    QTest::addColumn<bool>("written");

    QTest::newRow("the maker's page without a gesture") << false << 0 << false;
    QTest::newRow("the maker's page on the player's click") << false << 1 << true;
    QTest::newRow("another site's frame after a click in the maker's page") << true << 1 << false;
    QTest::newRow("another site's frame on a click in it") << true << 2 << false;
}

void TestClientPage::clipboardWrite()
{
    QFETCH(bool, frameWrites);
    QFETCH(int, clickIn);
    QFETCH(bool, written);

    FixtureServer maker;
    FixtureServer other(QHostAddress(QStringLiteral("127.0.0.2")));
    ClientPage* page = openFramedGame(maker, other, copyingPage);
    QVERIFY(page);

    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString before = QStringLiteral("copied elsewhere");
    clipboard->setText(before);
    FixtureServer& writing = frameWrites ? other : maker;
    const auto heard = [&](const char* what) {
        return writing.count(QStringLiteral("/clip/") + QLatin1String(what));
    };
    const auto answers = [&] {
        return heard("write/ok") + heard("write/NotAllowedError");
    };
    if (clickIn == 0) {
        m_view->activateWindow();
        m_view->focusProxy()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(runScript(page, QStringLiteral("document.hasFocus()")).toBool(),
                                 20000);
        runScript(page, QStringLiteral("window.write(); true"));
    } else {
        // A click in the maker's page writes there; then the frame is told to write.
        QVERIFY(clickPoint(m_view.get(), QPoint(clickIn == 1 ? 150 : 450, 100)));
        if (frameWrites && clickIn == 1)
            runScript(page, QStringLiteral("document.getElementById('ad').contentWindow"
                                           ".postMessage('write', '*'); true"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(answers() > 0, 20000);
    QCOMPARE(heard("write/ok"), written ? 1 : 0);
    const QString text = QStringLiteral("written by ") + QUrl(writing.baseUrl()).host();
    if (written)
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), text, 20000);
    else if (clickIn != 1)
        QCOMPARE(clipboard->text(), before);

    // Reading stays refused, on a click too.
    const qint64 reads = maker.count(QStringLiteral("/clip/read/NotAllowedError"));
    runScript(page, QStringLiteral("document.getElementById('pad').addEventListener('click',"
                                   "function () { window.read(); }); true"));
    QVERIFY(clickPoint(m_view.get(), QPoint(150, 100)));
    QTRY_COMPARE_WITH_TIMEOUT(maker.count(QStringLiteral("/clip/read/NotAllowedError")), reads + 1,
                              20000);
    QCOMPARE(maker.count(QStringLiteral("/clip/read/ok")), 0);
    // That click wrote the maker's text; nothing else ever reached the clipboard.
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(),
                              QStringLiteral("written by ") + QUrl(maker.baseUrl()).host(), 20000);
    QCOMPARE(other.count(QStringLiteral("/clip/write/ok")), 0);
}

CORVALIN_BROWSER_TEST_MAIN(TestClientPage)
#include "tst_clientpage.moc"
