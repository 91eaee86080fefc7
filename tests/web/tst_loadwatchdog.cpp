// The watch on a page's loads, on pages of a loopback server of the test's own: what counts as
// shown, what a load that shows nothing in time brings, and a watch started again.
#include "browsertest.h"
#include "launcherdriver.h"
#include "mainwndtest.h"
#include "support/testhome.h"
#include "web/clientpage.h"
#include "web/loadwatchdog.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <memory>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(LoadWatchdog::Shown)

class TestLoadWatchdog final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void shown_data();
    void shown();
    void startedAgain();

private:
    ClientPage* openPage();
    QString url(const QString& path) const { return m_fixture->baseUrl() + path; }

    std::unique_ptr<FixtureServer> m_fixture;
    std::unique_ptr<QWebEngineView> m_view;
    QStringList m_completed;
};

void TestLoadWatchdog::initTestCase()
{
    qRegisterMetaType<LoadWatchdog::Shown>();
}

void TestLoadWatchdog::init()
{
    m_fixture = std::make_unique<FixtureServer>();
    m_fixture->setPage(QStringLiteral("/page"), "<!doctype html><p>page</p>");
    // The document is all there; a part of it never finishes arriving.
    m_fixture->setPage(QStringLiteral("/framed"),
                       "<!doctype html><p>framed</p><iframe src='/endless'></iframe>");
    m_fixture->setEndless(QStringLiteral("/endless"), true);
    m_completed.clear();
}

void TestLoadWatchdog::cleanup()
{
    m_view.reset();
    m_fixture.reset();
}

ClientPage* TestLoadWatchdog::openPage()
{
    m_view = std::make_unique<QWebEngineView>();
    auto* page = new ClientPage(ClientPage::Options{}, nullptr, m_view.get());
    m_view->setPage(page);
    m_view->resize(600, 400);
    m_view->show();
    connect(page, &ClientPage::documentCompleted, this,
            [this](const QString& url) { m_completed << url; });
    return QTest::qWaitForWindowExposed(m_view.get()) ? page : nullptr;
}

void TestLoadWatchdog::shown_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<LoadWatchdog::Shown>("shown");
    QTest::addColumn<bool>("held"); // the server takes the request and says nothing
    QTest::addColumn<bool>("timesOut");

    using Shown = LoadWatchdog::Shown;
    QTest::newRow("completes in time") << "/page" << Shown::WhenCompleted << false << false;
    QTest::newRow("parsed, a part never ends") << "/framed" << Shown::WhenParsed << false << false;
    QTest::newRow("a part never ends, completion awaited")
        << "/framed" << Shown::WhenCompleted << false << true;
    QTest::newRow("never answers") << "/page" << Shown::WhenParsed << true << true;
    QTest::newRow("never answers, completion awaited")
        << "/page" << Shown::WhenCompleted << true << true;
    QTest::newRow("the document never ends") << "/endless" << Shown::WhenParsed << false << true;
}

void TestLoadWatchdog::shown()
{
    QFETCH(QString, path);
    QFETCH(LoadWatchdog::Shown, shown);
    QFETCH(bool, held);
    QFETCH(bool, timesOut);

    DebugLines debug;
    ClientPage* page = openPage();
    QVERIFY(page);
    // What shows in time is given the usual time; what never shows a short one.
    auto* watchdog =
        new LoadWatchdog(page, shown, timesOut ? 1000ms : LoadWatchdog::kDefaultTimeout);
    QSignalSpy timedOut(watchdog, &LoadWatchdog::timedOut);
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    m_fixture->setHeld(held);
    page->navigate(url(path));
    watchdog->start();
    QVERIFY(watchdog->isWatching());

    if (!timesOut) {
        QTRY_VERIFY_WITH_TIMEOUT(!watchdog->isWatching(), 30000);
        QCOMPARE(timedOut.size(), 0);
        if (shown == LoadWatchdog::Shown::WhenParsed) {
            // Parsed was enough: the frame is still on its way, and the load goes on.
            QCOMPARE(finished.size(), 0);
            QTRY_COMPARE_WITH_TIMEOUT(m_fixture->endlessBodies(), 1, 30000);
            QCOMPARE(finished.size(), 0);
        }
        return;
    }

    QTRY_COMPARE_WITH_TIMEOUT(timedOut.size(), 1, 30000);
    QVERIFY(!watchdog->isWatching());
    QVERIFY(debug.lines().contains(QStringLiteral("页面1秒内未显示:") + url(path) +
                                   QStringLiteral("\r\n")));
    // Ending the load is the owner's: an answer that comes now still completes, unwatched.
    if (held) {
        m_fixture->setHeld(false);
        QTRY_COMPARE_WITH_TIMEOUT(m_completed, QStringList{url(path)}, 30000);
    }
    QCOMPARE(timedOut.size(), 1);
}

void TestLoadWatchdog::startedAgain()
{
    ClientPage* page = openPage();
    QVERIFY(page);
    auto* watchdog = new LoadWatchdog(page, LoadWatchdog::Shown::WhenParsed, 1000ms);
    QSignalSpy timedOut(watchdog, &LoadWatchdog::timedOut);
    // As an owner does: what shows nothing is given up.
    connect(watchdog, &LoadWatchdog::timedOut, page,
            [page] { page->triggerAction(QWebEnginePage::Stop); });
    m_fixture->setHeld(true);
    page->navigate(url(QStringLiteral("/page")));
    watchdog->start();
    QTRY_COMPARE_WITH_TIMEOUT(timedOut.size(), 1, 30000);

    // Another try that shows nothing ends the same way.
    page->navigate(url(QStringLiteral("/page")));
    watchdog->start();
    QVERIFY(watchdog->isWatching());
    QTRY_COMPARE_WITH_TIMEOUT(timedOut.size(), 2, 30000);
    QCOMPARE(m_fixture->count(QStringLiteral("/page")), 2);

    // One that shows ends the watch, with the usual time to do it.
    m_fixture->setHeld(false);
    watchdog->setTimeout(LoadWatchdog::kDefaultTimeout);
    page->navigate(url(QStringLiteral("/page")));
    watchdog->start();
    QTRY_VERIFY_WITH_TIMEOUT(!watchdog->isWatching(), 30000);
    QCOMPARE(m_completed, QStringList{url(QStringLiteral("/page"))});
    QCOMPARE(timedOut.size(), 2);
}

CORVALIN_BROWSER_TEST_MAIN(TestLoadWatchdog)
#include "tst_loadwatchdog.moc"
