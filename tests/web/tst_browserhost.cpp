#include "browsertest.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "web/browserhost.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// A browser host that records its events. What it cancels is the login's: an address with the
// game's marker.
class RecordingBrowser final : public BrowserHost
{
public:
    RecordingBrowser()
    {
        connect(page(), &ClientPage::navigationRequested, this,
                [this](const QString& url) { before << url; });
    }

    QWidget* host = nullptr;
    QStringList before;
    QStringList complete;

    QWidget* hostWindow() const override { return host; }
    void documentCompleted(const QString& url) override { complete << url; }
};

int webViewCount()
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        n += qobject_cast<QWebEngineView*>(w) != nullptr;
    return n;
}

} // namespace

class TestBrowserHost final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void placement();
    void activationArea_data();
    void activationArea();
    void navigationEvents();
    void cancelledNavigationIsNotLoaded();
    void errorPagesComplete_data();
    void errorPagesComplete();
    void everyFrameIsReported_data();
    void everyFrameIsReported();
    void newWindowsOnlyReachTheGate();
    void scriptWindowStormOpensNothing();
    void documentWindowTakesTheKeys();
    void destroyingClosesViewAndPage();

private:
    bool loadAndWait(RecordingBrowser& browser, const QString& url);
    bool setHtmlAndWait(RecordingBrowser& browser, const QString& html);

    PortalProcess m_portal;
    QWidget* m_host = nullptr;
};

void TestBrowserHost::initTestCase()
{
    QVERIFY(m_portal.start());
}

void TestBrowserHost::init()
{
    m_host = new QWidget;
    m_host->resize(800, 600);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
}

void TestBrowserHost::cleanup()
{
    delete m_host;
    m_host = nullptr;
}

bool TestBrowserHost::loadAndWait(RecordingBrowser& browser, const QString& url)
{
    const qsizetype done = browser.complete.size();
    if (!browser.navigate(url))
        return false;
    return QTest::qWaitFor([&] { return browser.complete.size() > done; }, 30000);
}

bool TestBrowserHost::setHtmlAndWait(RecordingBrowser& browser, const QString& html)
{
    const qsizetype done = browser.complete.size();
    browser.page()->setHtml(html, QUrl(m_portal.baseUrl() + u'/'));
    return QTest::qWaitFor([&] { return browser.complete.size() > done; }, 30000);
}

void TestBrowserHost::placement()
{
    RecordingBrowser browser;
    browser.host = m_host;
    const QRect first(10, 20, 300, 200);

    // Before activation a rectangle is only recorded.
    QVERIFY(browser.setViewRect(first));
    QCOMPARE(browser.view()->parentWidget(), nullptr);
    QVERIFY(!browser.view()->isVisible());
    QVERIFY(!browser.isPlaced());

    QVERIFY(browser.placeInHost());
    QCOMPARE(browser.view()->parentWidget(), m_host);
    QCOMPARE(browser.view()->geometry(), first);
    QVERIFY(browser.view()->isVisible());

    // An empty rectangle hides the page; it stays active and keeps loading.
    QVERIFY(browser.setViewRect(QRect()));
    QVERIFY(!browser.view()->isVisible());
    QVERIFY(browser.isPlaced());
    QVERIFY(loadAndWait(browser, m_portal.url(QStringLiteral("/pc/forum.phtml"))));
    QVERIFY(!browser.view()->isVisible());

    const QRect second(50, 60, 400, 300);
    QVERIFY(browser.setViewRect(second));
    QVERIFY(browser.view()->isVisible());
    QCOMPARE(browser.view()->geometry(), second);

    // A second activation changes nothing.
    QVERIFY(browser.setViewRect(QRect()));
    QVERIFY(browser.placeInHost());
    QVERIFY(!browser.view()->isVisible());
}

void TestBrowserHost::activationArea_data()
{
    QTest::addColumn<bool>("withHost");
    QTest::addColumn<QRect>("recorded");
    QTest::addColumn<bool>("activated");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("recorded rectangle")
        << true << QRect(5, 5, 100, 80) << true << QRect(5, 5, 100, 80);
    QTest::newRow("empty: whole host") << true << QRect() << true << QRect(0, 0, 800, 600);
    QTest::newRow("zero width: whole host")
        << true << QRect(5, 5, 0, 80) << true << QRect(0, 0, 800, 600);
    QTest::newRow("no host") << false << QRect() << false << QRect();
}

void TestBrowserHost::activationArea()
{
    QFETCH(bool, withHost);
    QFETCH(QRect, recorded);
    QFETCH(bool, activated);
    QFETCH(QRect, expected);

    RecordingBrowser browser;
    browser.host = withHost ? m_host : nullptr;
    browser.setViewRect(recorded);
    QCOMPARE(browser.placeInHost(), activated);
    QCOMPARE(browser.isPlaced(), activated);
    if (activated) {
        QCOMPARE(browser.view()->geometry(), expected);
        QCOMPARE(browser.viewRect(), expected);
    } else {
        QCOMPARE(browser.view()->parentWidget(), nullptr);
        // Once a host exists, activation works.
        browser.host = m_host;
        QVERIFY(browser.placeInHost());
        QCOMPARE(browser.view()->parentWidget(), m_host);
    }
}

void TestBrowserHost::navigationEvents()
{
    RecordingBrowser browser;
    browser.host = m_host;
    QVERIFY(browser.placeInHost());
    const QString login = m_portal.url(QStringLiteral("/pc/index.phtml?game=cvln"));
    QVERIFY(loadAndWait(browser, login));
    QCOMPARE(browser.requestedUrl(), login);
    QCOMPARE(browser.before.value(0), login);
    QCOMPARE(browser.complete, QStringList{login});

    // A link the page follows is reported before it happens, then completes.
    const QString forum = m_portal.url(QStringLiteral("/pc/forum.phtml"));
    QVERIFY(clickElement(browser.view(), QStringLiteral("a[href=\"/pc/forum.phtml\"]")));
    QTRY_COMPARE_WITH_TIMEOUT(browser.complete.size(), 2, 30000);
    QVERIFY(browser.before.contains(forum));
    QCOMPARE(browser.complete.last(), forum);
    // The programmatic address is still the one given to Navigate.
    QCOMPARE(browser.requestedUrl(), login);
}

void TestBrowserHost::cancelledNavigationIsNotLoaded()
{
    RecordingBrowser browser;
    browser.host = m_host;
    QVERIFY(browser.placeInHost());
    const qint64 served = m_portal.requestCount(QStringLiteral("/pc/forum.phtml"));

    const QString cancelled =
        m_portal.url(QStringLiteral("/pc/forum.phtml?from=navigate&play_gamecode=1"));
    QVERIFY(browser.navigate(cancelled));
    QTRY_VERIFY_WITH_TIMEOUT(browser.before.contains(cancelled), 30000);
    QVERIFY(loadAndWait(browser, m_portal.url(QStringLiteral("/play/news"))));
    QCOMPARE(browser.complete, QStringList{m_portal.url(QStringLiteral("/play/news"))});
    QCOMPARE(m_portal.requestCount(QStringLiteral("/pc/forum.phtml")), served);
}

void TestBrowserHost::errorPagesComplete_data()
{
    QTest::addColumn<bool>("serverThere");
    QTest::addColumn<QString>("path");
    // The engine's own error page.
    QTest::newRow("nothing listens") << false << QStringLiteral("/pc/index.phtml?game=cvln");
    // The server's page that comes with a 404.
    QTest::newRow("HTTP error status") << true << QStringLiteral("/pc/no-such-page.phtml");
}

void TestBrowserHost::errorPagesComplete()
{
    QFETCH(bool, serverThere);
    QFETCH(QString, path);

    QString base = m_portal.baseUrl();
    if (!serverThere) {
        // A loopback port that was just free: nothing answers there.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    }
    RecordingBrowser browser;
    browser.host = m_host;
    QVERIFY(browser.placeInHost());
    const QString address = base + path;
    QVERIFY(loadAndWait(browser, address));
    QCOMPARE(browser.complete, QStringList{address});

    // Once, not again for the same load; the next page completes as usual.
    const QString news = m_portal.url(QStringLiteral("/play/news"));
    QVERIFY(loadAndWait(browser, news));
    QCOMPARE(browser.complete, (QStringList{address, news}));
}

void TestBrowserHost::everyFrameIsReported_data()
{
    QTest::addColumn<bool>("cancelFrame");
    QTest::newRow("frame loads") << false;
    QTest::newRow("frame cancelled") << true;
}

void TestBrowserHost::everyFrameIsReported()
{
    QFETCH(bool, cancelFrame);

    RecordingBrowser browser;
    browser.host = m_host;
    QVERIFY(browser.placeInHost());
    const QString marker = cancelFrame ? QStringLiteral("cancelled") : QStringLiteral("loaded");
    // A frame heading for the game address is cancelled.
    const QString frame =
        m_portal.url(QStringLiteral("/play/news?frame=") + marker +
                     (cancelFrame ? QStringLiteral("&play_gamecode=1") : QString()));
    const QString nested = m_portal.url(QStringLiteral("/play/help?nested=") + marker);
    const qint64 served = m_portal.requestCount(QStringLiteral("/play/news"));

    const QString html = QStringLiteral("<html><body><iframe src=\"%1\"></iframe>"
                                        "<iframe srcdoc=\"<iframe src='%2'></iframe>\"></iframe>"
                                        "</body></html>")
                             .arg(frame, nested);
    QVERIFY(setHtmlAndWait(browser, html));
    QTRY_VERIFY_WITH_TIMEOUT(browser.before.contains(nested), 30000);
    QVERIFY(browser.before.contains(frame));
    // One document-complete for the page, not one per frame.
    QCOMPARE(browser.complete.size(), 1);
    QCOMPARE(m_portal.requestCount(QStringLiteral("/play/news")), served + (cancelFrame ? 0 : 1));
}

void TestBrowserHost::newWindowsOnlyReachTheGate()
{
    RecordingOpener opener;
    RecordingBrowser browser;
    browser.host = m_host;
    QVERIFY(browser.placeInHost());

    const QString external = m_portal.url(QStringLiteral("/pc/forum.phtml?via=blank"));
    const QString html = QStringLiteral("<html><body style='margin:0'>"
                                        "<a id='blank' href='%1' target='_blank' "
                                        "style='display:block;width:200px;height:40px'>forum</a>"
                                        "</body></html>")
                             .arg(external);
    QVERIFY(setHtmlAndWait(browser, html));
    const QString pageUrl = browser.page()->url().toString();
    const int views = webViewCount();
    const qint64 served = m_portal.requestCount(QStringLiteral("/pc/forum.phtml"));

    // Addresses the gate must refuse, asked for before the one it lets through.
    runScript(browser.page(), QStringLiteral("window.open('javascript:alert(1)');"
                                             "window.open('file:///etc/passwd');"
                                             "window.open('about:blank');"));
    QVERIFY(clickElement(browser.view(), QStringLiteral("#blank")));

    QTRY_COMPARE_WITH_TIMEOUT(opener.calls().size(), 1, 30000);
    QCOMPARE(opener.calls().first(), QStringLiteral("1|") + external);
    // Nothing opened inside: no new view, the page stayed, the address was not loaded here.
    QCOMPARE(webViewCount(), views);
    QCOMPARE(browser.page()->url().toString(), pageUrl);
    QCOMPARE(m_portal.requestCount(QStringLiteral("/pc/forum.phtml")), served);
    QVERIFY(!browser.before.contains(external));
}

void TestBrowserHost::scriptWindowStormOpensNothing()
{
    // The portal's page asks for this many windows from its script once it has loaded.
    constexpr int kStorm = 3000;
    RecordingOpener opener;
    RecordingBrowser browser;
    browser.host = m_host;
    QVERIFY(browser.placeInHost());
    const qint64 served = m_portal.requestCount(QStringLiteral("/pc/forum.phtml"));
    const int views = webViewCount();

    QVERIFY(loadAndWait(browser, m_portal.url(QStringLiteral("/pc/storm.phtml?n=%1").arg(kStorm))));
    QTRY_COMPARE_WITH_TIMEOUT(
        runScript(browser.page(), QStringLiteral("document.getElementById('storm').dataset.asked"))
            .toString(),
        QString::number(kStorm), 60000);

    // The player's click on a link reaches the browser at once, and only it does.
    const QString forum = m_portal.url(QStringLiteral("/pc/forum.phtml"));
    QVERIFY(clickElement(browser.view(), QStringLiteral("#storm-link")));
    QTRY_COMPARE_WITH_TIMEOUT(opener.calls().size(), 1, 30000);
    QCOMPARE(opener.calls(),
             QStringList{QStringLiteral("1|") + forum + QStringLiteral("?via=link")});

    // One click whose handler asks for ten windows gets the first.
    QVERIFY(clickElement(browser.view(), QStringLiteral("#storm-button")));
    QTRY_COMPARE_WITH_TIMEOUT(opener.calls().size(), 2, 30000);
    QCOMPARE(opener.calls().at(1), QStringLiteral("1|") + forum + QStringLiteral("?burst=0"));
    // The other nine went nowhere: the next click's window is the next call.
    QVERIFY(clickElement(browser.view(), QStringLiteral("#storm-link")));
    QTRY_COMPARE_WITH_TIMEOUT(opener.calls().size(), 3, 30000);
    QCOMPARE(opener.calls().at(2), opener.calls().at(0));

    // Nothing opened inside: no new view, nothing loaded from the addresses asked for.
    QCOMPARE(webViewCount(), views);
    QCOMPARE(m_portal.requestCount(QStringLiteral("/pc/forum.phtml")), served);
}

void TestBrowserHost::documentWindowTakesTheKeys()
{
    RecordingBrowser browser;
    browser.host = m_host;
    QVERIFY(browser.placeInHost());
    QVERIFY(loadAndWait(browser, m_portal.url(QStringLiteral("/pc/index.phtml?game=cvln"))));

    QWidget* document = browser.inputWidget();
    QVERIFY(document);
    QVERIFY(browser.view()->isAncestorOf(document));

    QVERIFY(clickElement(browser.view(), QStringLiteral("#username")));
    QTRY_COMPARE_WITH_TIMEOUT(
        runScript(browser.page(), QStringLiteral("document.activeElement.id")).toString(),
        QStringLiteral("username"), 10000);
    QTest::keyClicks(document, QStringLiteral("gold"));
    QTRY_COMPARE_WITH_TIMEOUT(
        runScript(browser.page(), QStringLiteral("document.getElementById('username').value"))
            .toString(),
        QStringLiteral("gold"), 10000);
}

void TestBrowserHost::destroyingClosesViewAndPage()
{
    auto* browser = new RecordingBrowser;
    browser->host = m_host;
    QVERIFY(browser->placeInHost());
    QPointer<QWebEngineView> view = browser->view();
    QPointer<QWebEnginePage> page = browser->page();
    QVERIFY(view && page);
    delete browser;
    QVERIFY(!view);
    QVERIFY(!page);
    QVERIFY(m_host->findChildren<QWebEngineView*>().isEmpty());

    // The host window going first is no problem either.
    auto* other = new RecordingBrowser;
    other->host = m_host;
    QVERIFY(other->placeInHost());
    delete m_host;
    m_host = nullptr;
    QCOMPARE(other->view(), nullptr);
    QVERIFY(!other->setViewRect(QRect(0, 0, 10, 10)));
    delete other;
}

CORVALIN_BROWSER_TEST_MAIN(TestBrowserHost)
#include "tst_browserhost.moc"
