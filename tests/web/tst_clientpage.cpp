// The one page class in its two roles: what the options the login and the game pass change, on
// real pages of the demo portal.
#include "browsertest.h"
#include "mainwndtest.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "web/clientpage.h"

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

private:
    ClientPage* openPage(const ClientPage::Options& options);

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

CORVALIN_BROWSER_TEST_MAIN(TestClientPage)
#include "tst_clientpage.moc"
