#include "browsertest.h"
#include "mainwnd/gameview.h"
#include "mainwndtest.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "web/browserhost.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineSettings>

class TestGameView final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void clickLogging_data();
    void clickLogging();
    void clicksInFramesAndAfterReloads();
    void pageCannotSeeOrForgeTheObserver();
    void newWindowGoesToTheExternalBrowser();
    void scriptWindowStormOpensNothing();
    void contextMenus();
    void everyPageKeepsTheClientsRules();

private:
    bool waitLoaded();
    void stayOnPage();
    QPoint frameLinkCentre(const QString& selector);

    PortalProcess m_portal;
    QString m_gameUrl;
    QWidget* m_host = nullptr;
    GameView* m_view = nullptr;
};

void TestGameView::initTestCase()
{
    QVERIFY(m_portal.start());
    m_gameUrl = loginAndPickServer(m_portal);
    QVERIFY(m_gameUrl.contains(QStringLiteral("play_gamecode")));
}

void TestGameView::init()
{
    m_host = new QWidget;
    m_host->resize(1000, 700);
    m_view = new GameView(m_host);
    m_view->setGeometry(0, 30, 1000, 670);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
    m_view->navigate(m_gameUrl);
    QVERIFY(waitLoaded());
    QCOMPARE(runScript(m_view->page(), QStringLiteral("document.body.dataset.server")).toString(),
             QStringLiteral("1"));
    stayOnPage();
}

// The page keeps links from navigating (its own business; the click still bubbles), so that
// several clicks land on the same document.
void TestGameView::stayOnPage()
{
    runScript(m_view->page(), QStringLiteral("document.addEventListener('click',"
                                             "function(e){e.preventDefault();});true"));
}

void TestGameView::cleanup()
{
    delete m_host;
    m_host = nullptr;
    m_view = nullptr;
}

bool TestGameView::waitLoaded()
{
    QSignalSpy finished(m_view, &QWebEngineView::loadFinished);
    return finished.wait(30000) && finished.last().value(0).toBool();
}

// Centre of an element inside the news frame, in view coordinates.
QPoint TestGameView::frameLinkCentre(const QString& selector)
{
    const QVariantList xy =
        runScript(m_view->page(),
                  QStringLiteral("(function(){var f=document.getElementById('news-frame');"
                                 "f.scrollIntoView({block:'center'});"
                                 "var e=f.contentDocument.querySelector('%1');if(!e)return [-1,-1];"
                                 "var o=f.getBoundingClientRect(),r=e.getBoundingClientRect();"
                                 "return [Math.round(o.left+f.clientLeft+r.left+r.width/2),"
                                 "Math.round(o.top+f.clientTop+r.top+r.height/2)];})()")
                      .arg(selector))
            .toList();
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
}

void TestGameView::clickLogging_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("path"); // null: nothing logged; empty: the empty address

    QTest::newRow("text nested in a link") << "#help-link b"
                                           << "/play/help";
    QTest::newRow("the link itself") << "#help-link"
                                     << "/play/help";
    QTest::newRow("link without href") << "#mute-link"
                                       << "";
    QTest::newRow("outside any link") << "#player-name" << QString();
    QTest::newRow("the game's canvas") << "#board" << QString();
}

void TestGameView::clickLogging()
{
    QFETCH(QString, selector);
    QFETCH(QString, path);

    DebugLines sink;
    QSignalSpy clicked(m_view, &GameView::linkClicked);
    QVERIFY(clickElement(m_view, selector));
    // Two marker clicks on a link afterwards: reports come in order, so the first click's report
    // and any duplicate of it or of the first marker's arrive before the second marker's.
    const QString marker = QStringLiteral("单击事件:\r\n");
    QVERIFY(clickElement(m_view, QStringLiteral("#mute-link")));
    QVERIFY(clickElement(m_view, QStringLiteral("#mute-link")));

    QStringList expected;
    if (!path.isNull())
        expected
            << QStringLiteral("单击事件:%1\r\n").arg(path.isEmpty() ? path : m_portal.url(path));
    expected << marker;
    QTRY_VERIFY_WITH_TIMEOUT(sink.lines().count(marker) > expected.count(marker), 20000);
    QStringList lines = sink.lines();
    QCOMPARE(lines.takeLast(), marker);
    QCOMPARE(lines, expected);
    QCOMPARE(clicked.size(), expected.size() + 1);
}

void TestGameView::clicksInFramesAndAfterReloads()
{
    DebugLines sink;
    // A frame's links are observed as well: the news frame shows a page with links.
    runScript(m_view->page(),
              QStringLiteral("document.getElementById('news-frame').src='/pc/forum.phtml'"));
    QTRY_VERIFY_WITH_TIMEOUT(
        runScript(m_view->page(), QStringLiteral("(function(){var d=document.getElementById("
                                                 "'news-frame').contentDocument;return !!(d&&"
                                                 "d.readyState==='complete'&&d.querySelector("
                                                 "'a.brand'));})()"))
            .toBool(),
        20000);
    const QPoint at = frameLinkCentre(QStringLiteral("a.brand"));
    // Sent as every other click, so that one the view could not take yet is sent again.
    QVERIFY(clickPoint(m_view, at));
    QTRY_COMPARE_WITH_TIMEOUT(sink.lines().size(), 1, 20000);
    QCOMPARE(sink.lines().first(),
             QStringLiteral("单击事件:%1\r\n")
                 .arg(m_portal.url(QStringLiteral("/pc/index.phtml?game=cvln"))));

    // Reloads bring a new document each time; the observer is there once in each.
    sink.clear();
    for (int i = 0; i < 2; ++i) {
        m_view->refresh();
        QVERIFY(waitLoaded());
    }
    stayOnPage();
    QVERIFY(clickElement(m_view, QStringLiteral("#help-link span.icon")));
    // Two markers: an observer there twice would report the help click twice before them.
    QVERIFY(clickElement(m_view, QStringLiteral("#mute-link")));
    QVERIFY(clickElement(m_view, QStringLiteral("#mute-link")));
    QTRY_VERIFY_WITH_TIMEOUT(sink.lines().size() >= 3, 20000);
    QCOMPARE(sink.lines().mid(0, 3),
             QStringList(
                 {QStringLiteral("单击事件:%1\r\n").arg(m_portal.url(QStringLiteral("/play/help"))),
                  QStringLiteral("单击事件:\r\n"), QStringLiteral("单击事件:\r\n")}));
}

void TestGameView::pageCannotSeeOrForgeTheObserver()
{
    DebugLines sink;
    // The page watches its console and the whole click path, as a hostile page would.
    runScript(m_view->page(), QStringLiteral(R"JS(
        window.__seen = [];
        ['log','debug','info','warn','error'].forEach(function (k) {
            var orig = console[k];
            console[k] = function () { window.__seen.push([].slice.call(arguments).join(' '));
                                       return orig.apply(console, arguments); };
        });
        true;)JS"));
    QVERIFY(clickElement(m_view, QStringLiteral("#help-link")));
    QTRY_COMPARE_WITH_TIMEOUT(sink.lines().size(), 1, 20000);
    QCOMPARE(runScript(m_view->page(), QStringLiteral("window.__seen.length")).toInt(), 0);

    // Nothing of the observer is in the page's world: no new globals, no trace in the markup.
    const QString secretish = runScript(m_view->page(), QStringLiteral(R"JS(
        (function () {
            var hex = /[0-9a-f]{32}/;
            var found = Object.getOwnPropertyNames(window).filter(function (n) {
                if (hex.test(n)) return true;
                // The play address carries a code of its own; only other hex runs count.
                try { return hex.test(String(window[n]).split(location.href).join('')); }
                catch (e) { return false; }
            });
            if (hex.test(document.documentElement.outerHTML.split(location.search).join('')))
                found.push('markup');
            return found.join(',');
        })())JS"))
                                  .toString();
    QCOMPARE(secretish, QString());

    // The observer itself does exist, in its own world, and reports from there.
    QCOMPARE(runScript(m_view->page(), QStringLiteral("typeof window.__seen")).toString(),
             QStringLiteral("object"));

    // Messages that imitate a report reach nothing.
    runScript(m_view->page(), QStringLiteral(R"JS(
        console.log('0123456789abcdef0123456789abcdef:["http://forged/"]');
        console.log('单击事件:http://forged/');
        console.log(':["http://forged/"]');
        document.dispatchEvent(new MouseEvent('click', {bubbles: true}));
        true;)JS"));
    // Two markers after them: whatever the imitations or the first marker caused comes before
    // the second marker's report.
    QVERIFY(clickElement(m_view, QStringLiteral("#mute-link")));
    QVERIFY(clickElement(m_view, QStringLiteral("#mute-link")));
    QTRY_VERIFY_WITH_TIMEOUT(sink.lines().size() >= 3, 20000);
    QCOMPARE(sink.lines().mid(1), QStringList(2, QStringLiteral("单击事件:\r\n")));
}

void TestGameView::newWindowGoesToTheExternalBrowser()
{
    RecordingOpener opener;
    // A fresh document: links do what they are made for.
    m_view->refresh();
    QVERIFY(waitLoaded());
    const QUrl before = m_view->url();
    const QString forum =
        runScript(m_view->page(), QStringLiteral("document.getElementById('forum-link').href"))
            .toString();
    QVERIFY(forum.startsWith(QLatin1String("http")));
    // Just after a load the view may drop a press and pass on its release, which the observer
    // takes for the player's input all the same: a first click beside the links, then the link.
    QVERIFY(clickPoint(m_view, QPoint(2, m_view->height() - 3)));
    QVERIFY(clickElement(m_view, QStringLiteral("#forum-link")));
    QTRY_COMPARE_WITH_TIMEOUT(opener.calls().size(), 1, 20000);
    QCOMPARE(opener.calls().first(), QStringLiteral("1|") + forum);

    // A script's window.open of an address the gate refuses opens nothing anywhere.
    runScript(m_view->page(), QStringLiteral("window.open('file:///etc/passwd'); true"));
    // The player's click after it reaches the opener, and nothing came before it.
    QVERIFY(clickElement(m_view, QStringLiteral("#forum-link")));
    QTRY_COMPARE_WITH_TIMEOUT(opener.calls().size(), 2, 20000);
    QCOMPARE(opener.calls(), QStringList(2, QStringLiteral("1|") + forum));
    QCOMPARE(m_view->url(), before);
    const auto views = QApplication::topLevelWidgets();
    for (QWidget* w : views)
        QVERIFY2(!qobject_cast<QWebEngineView*>(w) || !w->isVisible(), "a browser window opened");
}

void TestGameView::scriptWindowStormOpensNothing()
{
    // A page of the game's site whose script asks for 3000 windows once it has loaded.
    RecordingOpener opener;
    const qint64 served = m_portal.requestCount(QStringLiteral("/pc/forum.phtml"));
    m_view->navigate(m_portal.url(QStringLiteral("/pc/storm.phtml")));
    QVERIFY(waitLoaded());
    QTRY_COMPARE_WITH_TIMEOUT(
        runScript(m_view->page(), QStringLiteral("document.getElementById('storm').dataset.asked"))
            .toString(),
        QStringLiteral("3000"), 60000);

    // The player's click still reaches the browser, and only it does.
    QVERIFY(clickElement(m_view, QStringLiteral("#storm-link")));
    QTRY_COMPARE_WITH_TIMEOUT(opener.calls().size(), 1, 30000);
    QCOMPARE(opener.calls(), QStringList{QStringLiteral("1|") +
                                         m_portal.url(QStringLiteral("/pc/forum.phtml?via=link"))});
    QCOMPARE(m_portal.requestCount(QStringLiteral("/pc/forum.phtml")), served);
}

void TestGameView::contextMenus()
{
    // Asked of the view window itself: no menu.
    QContextMenuEvent onView(QContextMenuEvent::Mouse, QPoint(5, 5),
                             m_view->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(m_view, &onView);
    // A menu it opened would take the right click below and no browser menu would come.
    QCOMPARE(QApplication::activePopupWidget(), nullptr);

    // Inside the page: the browser's own menu.
    const QPoint at = elementCentre(m_view->page(), QStringLiteral("#player-name"));
    QTest::mouseMove(m_view->focusProxy(), at);
    QTest::mousePress(m_view->focusProxy(), Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(m_view->focusProxy(), Qt::RightButton, Qt::NoModifier, at);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu*>(QApplication::activePopupWidget()), 20000);
    QApplication::activePopupWidget()->close();
}

void TestGameView::everyPageKeepsTheClientsRules()
{
    // The game view's page and the login's (a browser host's): nothing that would take a page
    // away from the game or reach a desktop program.
    BrowserHost host;
    for (QWebEnginePage* page : {m_view->page(), host.page()}) {
        const QWebEngineSettings* settings = page->settings();
        QVERIFY(!settings->testAttribute(QWebEngineSettings::PdfViewerEnabled));
        QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        QVERIFY(!settings->testAttribute(QWebEngineSettings::NavigateOnDropEnabled));
        QCOMPARE(settings->unknownUrlSchemePolicy(), QWebEngineSettings::DisallowUnknownUrlSchemes);
    }
}

CORVALIN_BROWSER_TEST_MAIN(TestGameView)
#include "tst_gameview.moc"
