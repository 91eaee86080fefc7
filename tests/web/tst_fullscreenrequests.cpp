// Who may take the screen: the page's own requestFullscreen on a player's click, in both roles of
// the client page, from a page of the maker's sites and from another site's frame in it.
#include "browsertest.h"
#include "launcherdriver.h"
#include "mainwndtest.h"
#include "support/testhome.h"
#include "web/clientpage.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <memory>

Q_DECLARE_METATYPE(NavigationPolicy::Role)

namespace {

// A button over the top left corner whose click asks for full screen; the outcome goes to
// `window.outcome`.
const QString kAsker = QStringLiteral(
    "<html><body style='margin:0'>"
    "<button id='ask' style='position:absolute;left:0;top:0;width:200px;height:100px'>fs</button>"
    "<script>window.outcome = '';"
    "document.getElementById('ask').onclick = function () {"
    "  document.documentElement.requestFullscreen().then("
    "    function () { window.outcome = 'granted'; },"
    "    function () { window.outcome = 'refused'; });"
    "};</script></body></html>");

} // namespace

class TestFullScreenRequests final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void whoMayTakeTheScreen_data();
    void whoMayTakeTheScreen();

private:
    // The maker's site (the client's portal address is on 127.0.0.1), and another site: an
    // address of its own on loopback.
    FixtureServer m_makersSite;
    FixtureServer m_otherSite{QHostAddress(QStringLiteral("127.0.0.2"))};
    std::unique_ptr<QWebEngineView> m_view;
};

void TestFullScreenRequests::initTestCase()
{
    QVERIFY(m_makersSite.isListening() && m_otherSite.isListening());
    m_makersSite.setPage(QStringLiteral("/asker"), kAsker.toUtf8());
    m_otherSite.setPage(QStringLiteral("/asker"), kAsker.toUtf8());
    m_makersSite.setPage(
        QStringLiteral("/framed"),
        QStringLiteral("<html><body style='margin:0'><iframe src='%1/asker' allowfullscreen "
                       "style='position:absolute;left:0;top:0;width:300px;height:200px;"
                       "border:0'></iframe></body></html>")
            .arg(m_otherSite.baseUrl())
            .toUtf8());
}

void TestFullScreenRequests::cleanup()
{
    m_view.reset();
}

void TestFullScreenRequests::whoMayTakeTheScreen_data()
{
    QTest::addColumn<NavigationPolicy::Role>("role");
    QTest::addColumn<bool>("inOtherSitesFrame");
    QTest::addColumn<bool>("granted");
    QTest::newRow("the game's page") << NavigationPolicy::Role::Game << false << true;
    QTest::newRow("the login's page") << NavigationPolicy::Role::Login << false << false;
    QTest::newRow("another site's frame in the game")
        << NavigationPolicy::Role::Game << true << false;
}

void TestFullScreenRequests::whoMayTakeTheScreen()
{
    QFETCH(NavigationPolicy::Role, role);
    QFETCH(bool, inOtherSitesFrame);
    QFETCH(bool, granted);

    ClientPage::Options options;
    options.role = role;
    m_view = std::make_unique<QWebEngineView>();
    auto* page = new ClientPage(options, nullptr, m_view.get());
    m_view->setPage(page);
    m_view->resize(600, 400);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    QSignalSpy changed(page, &ClientPage::fullScreenChanged);
    QSignalSpy completed(page, &ClientPage::documentCompleted);
    page->navigate(m_makersSite.baseUrl() +
                   (inOtherSitesFrame ? QStringLiteral("/framed") : QStringLiteral("/asker")));
    QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty(), 30000);
    const auto fullScreenElement = [&] {
        return runScript(page, QStringLiteral("document.fullscreenElement !== null")).toBool();
    };
    // The login's page is told that it has no full screen; the game's pages may ask.
    QCOMPARE(runScript(page, QStringLiteral("document.fullscreenEnabled")).toBool(),
             role == NavigationPolicy::Role::Game);
    if (inOtherSitesFrame)
        QTRY_COMPARE_WITH_TIMEOUT(m_otherSite.count(QStringLiteral("/asker")), 1, 30000);
    DebugLines sink;

    // The player's click on the asking document's button.
    QVERIFY(clickPoint(m_view.get(), QPoint(100, 50)));
    if (inOtherSitesFrame) {
        // Refused by the client; the engine leaves the frame's request unanswered.
        QTRY_VERIFY_WITH_TIMEOUT(
            sink.lines().join(QString()).contains(
                QStringLiteral("全屏请求已拒绝:%1/").arg(m_otherSite.baseUrl())),
            20000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(
            !runScript(page, QStringLiteral("window.outcome")).toString().isEmpty(), 20000);
        QCOMPARE(runScript(page, QStringLiteral("window.outcome")).toString(),
                 granted ? QStringLiteral("granted") : QStringLiteral("refused"));
    }
    if (!granted) {
        // Both answers above come after the client's decision.
        QCOMPARE(changed.size(), 0);
        QVERIFY(!page->isFullScreen());
        QVERIFY(!fullScreenElement());
        return;
    }
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toBool(), true);
    QVERIFY(page->isFullScreen());
    QVERIFY(fullScreenElement());

    // The client ends it as the page's exitFullscreen() would.
    page->leaveFullScreen();
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, 10000);
    QCOMPARE(changed.last().first().toBool(), false);
    QVERIFY(!page->isFullScreen());
    QTRY_VERIFY_WITH_TIMEOUT(!fullScreenElement(), 10000);
}

CORVALIN_BROWSER_TEST_MAIN(TestFullScreenRequests)
#include "tst_fullscreenrequests.moc"
