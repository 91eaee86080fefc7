// The real client and the real demo portal under the test display: what a player sees and does.

#include "browsertest.h"
#include "launcherdriver.h"
#include "login/loginbrowser.h"
#include "login/loginpanel.h"
#include "namedcontrols.h"
#include "playerlogin.h"
#include "support/portalprocess.h"
#include "support/processwait.h"
#include "support/testhome.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineView>

#include <functional>

namespace {

const QRect kPage = kPanelPage;
const QString kMarkerLine = QStringLiteral("getClientVersion.php?p=9211&g=corval&v=");
const QString kStalledLine = QStringLiteral("页面20秒内未显示:");

// A page of full-width link bands, one per entry, each 100 pixels high, plus a tiny frame "f".
QByteArray bandsPage(const QStringList& anchors)
{
    QByteArray html = "<!doctype html><html><head><meta charset='utf-8'><style>"
                      "body{margin:0;background:#234}"
                      "a{display:block;height:100px;margin:0;color:#fff;font:20px sans-serif}"
                      "iframe{position:fixed;right:0;bottom:0;width:40px;height:20px;border:0}"
                      "</style></head><body><iframe name='f'></iframe>";
    for (const QString& anchor : anchors)
        html += anchor.toUtf8();
    return html + "</body></html>";
}

QPoint band(int index)
{
    return kPage.topLeft() + QPoint(kPage.width() / 2, 100 * index + 50);
}

// The exit question of process `pid`, once it is on the screen.
QString findBox(qint64 pid)
{
    return waitForNamedWindow(pid, QStringLiteral("skinMessageBox"), QStringLiteral("关闭提示"),
                              30000);
}

// Where the client's notice for an unreachable login page at `address` has its retry link, in
// panel coordinates: measured on the same page in a view of this process of the page's size.
QPoint noticeRetryPoint(const QString& address)
{
    QWebEngineView view;
    view.setGeometry(QRect(QPoint(0, 0), kPage.size()));
    view.show();
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setHtml(LoginBrowser::unreachableNoticeHtml(address));
    if (!loaded.wait(30000))
        return {-1, -1};
    return kPage.topLeft() + elementCentre(view.page(), QStringLiteral("#retry"));
}

// The grey level of a point low in the page's area: light on the client's notice (and the
// engine's error page), dark on the fixture's pages.
int pageShade(const ClientRun& client)
{
    const QPoint at = queryWindow(client.launcher()).geometry.topLeft() + kPage.topLeft() +
                      QPoint(kPage.width() / 2, kPage.height() - 60);
    return qGray(QGuiApplication::primaryScreen()
                     ->grabWindow(0, at.x(), at.y(), 1, 1)
                     .toImage()
                     .pixel(0, 0));
}

// Clicks until `done` holds: the first clicks may come before the page takes input. Only for
// clicks that change nothing when repeated.
bool clickUntil(const QString& window, const QPoint& at, const std::function<bool()>& done)
{
    return QTest::qWaitFor(
        [&] {
            clickAt(window, at);
            return QTest::qWaitFor(done, 2000);
        },
        60000);
}

} // namespace

class TestLauncherRun final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowsAndFirstLoad();
    void unreachablePortalShowsTheErrorPage();
    void stuckPortalShowsTheNotice_data();
    void stuckPortalShowsTheNotice();
    void loginThroughThePortal();
    void gameAddressMarker();
    void newWindowLinks();
    void dragFromAPassThroughPoint();
    void exitConfirmation_data();
    void exitConfirmation();
    void screenshotUnderCompositor();

private:
    PortalProcess m_portal;
    PortalLayout m_layout;
};

void TestLauncherRun::initTestCase()
{
    QVERIFY(m_portal.start());
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    m_layout = *layout;
}

void TestLauncherRun::windowsAndFirstLoad()
{
    FixtureServer fixture;
    fixture.setPage(QStringLiteral("/pc/index.phtml"), bandsPage({}));
    fixture.setHeld(true);
    ClientRun client(fixture.baseUrl());
    QVERIFY(client.start());
    QVERIFY(client.waitForWindows());

    const XWindowState launcher = queryWindow(client.launcher());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(launcher.geometry.size(), QSize(1600, 800));
    QCOMPARE(launcher.geometry.center(), area.center());
    // The launcher is its picture's visible points only.
    const QImage art(sourcePath(QStringLiteral("src/res/png/319.png")));
    QCOMPARE(launcher.shapeExtents, opaqueRegion(art).boundingRect());
    QVERIFY(launcher.shapeExtents != QRect(0, 0, 1600, 800));

    // The login page is on its way but has not arrived: only the two buttons are there.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.count(QStringLiteral("/pc/index.phtml")), 1, 30000);
    const XWindowState panel = queryWindow(client.panel());
    QCOMPARE(panel.geometry, launcher.geometry);
    QVERIFY(QRect(1325, 153, 52, 42).contains(panel.shapeExtents));
    QVERIFY(!client.pageShown());

    fixture.setHeld(false);
    QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 30000);
    QCOMPARE(queryWindow(client.panel()).geometry, launcher.geometry);
    QVERIFY(client.running());
}

void TestLauncherRun::unreachablePortalShowsTheErrorPage()
{
    // A loopback port that was just free: the portal is down.
    QString portalUrl;
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        portalUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    }
    ClientRun client(portalUrl);
    QVERIFY(client.start());
    QVERIFY(client.waitForWindows());
    QVERIFY(client.running());

    // The engine's error page comes in place of the login page, a few seconds at most after the
    // windows (the engine needs no answer to know the port is closed).
    QElapsedTimer shown;
    shown.start();
    QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 15000);
    qInfo("error page shown %lld ms after the windows", shown.elapsed());
    QVERIFY(client.running());

    // What the player sees there: the engine's light page with its message, not the panel's dark
    // empty area.
    const QRect launcher = queryWindow(client.launcher()).geometry;
    const QRect page = kPage.translated(launcher.topLeft());
    QImage shot;
    int darkPoints = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            shot = QGuiApplication::primaryScreen()
                       ->grabWindow(0, page.x(), page.y(), page.width(), page.height())
                       .toImage()
                       .convertToFormat(QImage::Format_RGB32);
            darkPoints = 0;
            for (int y = 0; y < shot.height(); y += 2) {
                for (int x = 0; x < shot.width(); x += 2)
                    darkPoints += qGray(shot.pixel(x, y)) < 128;
            }
            // Light behind, some text on it.
            return qGray(shot.pixel(5, 5)) > 230 && qGray(shot.pixel(900, 500)) > 230 &&
                   darkPoints > 200;
        },
        15000));
    const QString file = QDir(QStringLiteral(CORVALIN_BIN_DIR))
                             .absoluteFilePath(QStringLiteral("../launcher-error-page.png"));
    QVERIFY(shot.save(file));
    qInfo("screenshot: %s (%d dark points)", qPrintable(QDir::cleanPath(file)), darkPoints);
    // Mostly background: a message, not a page of the panel's dark colour.
    QVERIFY(darkPoints < shot.width() * shot.height() / 4 / 10);

    // The error page was the first document: the version check ran, once.
    QCOMPARE(client.updateLog().count(kMarkerLine), 1);
    QVERIFY(client.running());
}

void TestLauncherRun::stuckPortalShowsTheNotice_data()
{
    QTest::addColumn<bool>("endless"); // else the portal takes the request and says nothing
    QTest::newRow("says nothing") << false;
    QTest::newRow("the page never ends") << true;
}

void TestLauncherRun::stuckPortalShowsTheNotice()
{
    QFETCH(bool, endless);
    const QString path = QStringLiteral("/pc/index.phtml");
    FixtureServer fixture;
    fixture.setPage(path, bandsPage({}));
    fixture.setEndless(path, endless);
    fixture.setHeld(!endless);
    const QString login = fixture.baseUrl() + QStringLiteral("/pc/index.phtml?game=cvln");
    const QPoint retry = noticeRetryPoint(login);
    QVERIFY(kPage.contains(retry));
    qputenv("QT_LOGGING_RULES", "corvalin.debug=true");
    ClientRun client(fixture.baseUrl());
    const bool started = client.start();
    qunsetenv("QT_LOGGING_RULES");
    QVERIFY(started);
    QVERIFY(client.waitForWindows());
    QTRY_COMPARE_WITH_TIMEOUT(fixture.count(path), 1, 30000);
    QVERIFY(!client.pageShown());

    // 20 s after the client asked for the page, the load stops and the notice shows in the
    // page's area: the client's light page, not the portal's dark one.
    QElapsedTimer waited;
    waited.start();
    QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 60000);
    qInfo("notice shown %lld ms after the request", waited.elapsed());
    QVERIFY(client.running());
    QVERIFY(client.standardError().contains(kStalledLine + login));
    QTRY_VERIFY_WITH_TIMEOUT(pageShade(client) > 200, 30000);
    const QRect page = kPage.translated(queryWindow(client.launcher()).geometry.topLeft());
    const QString file = QDir(QStringLiteral(CORVALIN_BIN_DIR))
                             .absoluteFilePath(QStringLiteral("../launcher-notice.png"));
    QVERIFY(QGuiApplication::primaryScreen()
                ->grabWindow(0, page.x(), page.y(), page.width(), page.height())
                .save(file));
    qInfo("screenshot: %s", qPrintable(QDir::cleanPath(file)));
    // The notice took the place of the page that never ends: it is hung up on.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.endlessBodies(), 0, 30000);
    // The notice was the first document: the version check ran, once.
    QCOMPARE(client.updateLog().count(kMarkerLine), 1);

    // The portal answers again: the retry brings the login page within 30 s.
    fixture.setEndless(path, false);
    fixture.setHeld(false);
    QVERIFY(clickUntil(client.panel(), retry, [&] { return fixture.count(path) > 1; }));
    waited.restart();
    QTRY_VERIFY_WITH_TIMEOUT(pageShade(client) < 100, 30000);
    qInfo("login page shown %lld ms after the retry", waited.elapsed());
    QVERIFY(client.pageShown());
    QVERIFY(client.running());
    QCOMPARE(client.updateLog().count(kMarkerLine), 1);
    QCOMPARE(client.standardError().count(kStalledLine), 1);
}

void TestLauncherRun::loginThroughThePortal()
{
    RecordingOpener opener; // the game page's links stay inside the test
    ClientRun client(m_portal.baseUrl());
    const qint64 played = m_portal.requestCount(QStringLiteral("/play"));
    QVERIFY(client.start());
    QVERIFY(client.waitForWindows());
    QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 30000);

    // A player's way in: click the account field, type, Tab to the password, Enter.
    QVERIFY(typePlayerLogin(client, m_portal, m_layout));

    // Then the first server; the list may still be drawing, so click until the launcher ends
    // and the main window takes over.
    QVERIFY(QTest::qWaitFor(
        [&] {
            clickAt(client.panel(), kPage.topLeft() + m_layout.server1);
            return QTest::qWaitFor([&] { return client.handedOver(); }, 2000);
        },
        60000));
    // The address was taken, not loaded: the game page is served once, to the main window.
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(QStringLiteral("/play")), played + 1, 30000);
    // Two documents completed (login, server list); the version request was logged once.
    QCOMPARE(client.updateLog().count(kMarkerLine), 1);
}

void TestLauncherRun::gameAddressMarker()
{
    FixtureServer fixture;
    fixture.setPage(
        QStringLiteral("/pc/index.phtml"),
        bandsPage({QStringLiteral("<a href='/upper?PLAY_GAMECODE=7' target='f'>A</a>"),
                   QStringLiteral("<a href='/framed?server=7&play_gamecode=abc' "
                                  "target='f'>B</a>"),
                   QStringLiteral("<a href='/play?server=7&play_gamecode=abc'>C</a>")}));
    fixture.setPage(QStringLiteral("/upper"), "<html>upper</html>");
    qputenv("QT_LOGGING_RULES", "corvalin.debug=true");
    ClientRun client(fixture.baseUrl());
    const bool started = client.start();
    qunsetenv("QT_LOGGING_RULES");
    QVERIFY(started);
    QVERIFY(client.waitForWindows());
    QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 30000);

    // Another letter case is an ordinary address: the frame loads it, the launcher stays.
    QVERIFY(clickUntil(client.panel(), band(0),
                       [&] { return fixture.count(QStringLiteral("/upper")) > 0; }));
    QVERIFY(client.running());

    // The marker in a frame's navigation is refused: nothing is handed over or loaded.
    const QString framed = fixture.baseUrl() + QStringLiteral("/framed?server=7&play_gamecode=abc");
    QVERIFY(clickUntil(client.panel(), band(1), [&] {
        return client.standardError().contains(QStringLiteral("子框架的游戏地址未接受:") + framed);
    }));
    QVERIFY(client.running());
    QVERIFY(!client.handedOver());
    QCOMPARE(fixture.count(QStringLiteral("/framed")), 0);

    // In the page's own navigation it hands over, query and all: the launcher never loads it,
    // the main window loads exactly that address.
    const QString game = QStringLiteral("/play?server=7&play_gamecode=abc");
    clickAt(client.panel(), band(2));
    QTRY_VERIFY_WITH_TIMEOUT(client.handedOver(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.count(QStringLiteral("/play")), 1, 30000);
    QCOMPARE(fixture.targets().filter(QStringLiteral("/play")), QStringList{game});
}

void TestLauncherRun::newWindowLinks()
{
    RecordingOpener opener;
    FixtureServer fixture;
    const QString forum = fixture.baseUrl() + QStringLiteral("/forum?topic=1");
    fixture.setPage(
        QStringLiteral("/pc/index.phtml"),
        bandsPage({QStringLiteral("<a href='/ready' target='f'>ready</a>"),
                   QStringLiteral("<a href='%1' target='_blank'>http</a>").arg(forum),
                   QStringLiteral("<a href='javascript:void(0)' target='_blank'>js</a>"),
                   QStringLiteral("<a href='file:///etc/hostname' target='_blank'>file</a>"),
                   QStringLiteral("<a href='/done?play_gamecode=end'>done</a>")}));
    ClientRun client(fixture.baseUrl());
    QVERIFY(client.start());
    QVERIFY(client.waitForWindows());
    QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 30000);

    QVERIFY(clickUntil(client.panel(), band(0),
                       [&] { return fixture.count(QStringLiteral("/ready")) > 0; }));
    clickAt(client.panel(), band(1));
    QTRY_COMPARE_WITH_TIMEOUT(opener.calls(), QStringList{QStringLiteral("1|") + forum}, 30000);
    clickAt(client.panel(), band(2));
    clickAt(client.panel(), band(3));
    // The last band ends the launcher: every click before it has been handled by then.
    clickAt(client.panel(), band(4));
    QTRY_VERIFY_WITH_TIMEOUT(client.handedOver(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.count(QStringLiteral("/done")), 1, 30000);

    QCOMPARE(opener.calls(), QStringList{QStringLiteral("1|") + forum});
    // Nothing opened inside: the new window's address was never loaded here.
    QCOMPARE(fixture.count(QStringLiteral("/forum")), 0);
}

void TestLauncherRun::dragFromAPassThroughPoint()
{
    FixtureServer fixture;
    fixture.setPage(QStringLiteral("/pc/index.phtml"), bandsPage({}));
    ClientRun client(fixture.baseUrl());
    QVERIFY(client.start());
    QVERIFY(client.waitForWindows());
    QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 30000);
    const QPoint start = queryWindow(client.launcher()).geometry.topLeft();

    // A point of the launcher's frame where the panel lets the pointer through.
    const QPoint grip = start + QPoint(300, 400);
    const QPoint delta(-120, 70);
    auto pointer = [](const QPoint& at, const QString& button = QString()) {
        QStringList arguments{QStringLiteral("mousemove"), QString::number(at.x()),
                              QString::number(at.y())};
        if (!button.isEmpty())
            arguments << button << QStringLiteral("1");
        runTool(QStringLiteral("xdotool"), arguments);
    };
    pointer(grip, QStringLiteral("mousedown"));
    // The move starts once the client has seen the press: nudge the pointer until the launcher
    // follows.
    int nudge = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            pointer(grip + delta + QPoint(nudge++ % 2, 0));
            pointer(grip + delta);
            const bool moved = QTest::qWaitFor(
                [&] { return queryWindow(client.launcher()).geometry.topLeft() == start + delta; },
                1000);
            return moved;
        },
        30000));
    // The panel follows the move while the button is still down.
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(client.panel()).geometry,
                              QRect(start + delta, QSize(1600, 800)), 30000);
    runTool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});

    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(client.panel()).geometry,
                              QRect(start + delta, QSize(1600, 800)), 30000);
    QCOMPARE(queryWindow(client.launcher()).geometry, QRect(start + delta, QSize(1600, 800)));
    QVERIFY(client.running());
}

void TestLauncherRun::exitConfirmation_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("page still loading") << true;
    QTest::newRow("nothing listening") << false;
}

void TestLauncherRun::exitConfirmation()
{
    QFETCH(bool, listening);
    FixtureServer fixture;
    fixture.setHeld(true);
    QString portal = fixture.baseUrl();
    if (!listening)
        fixture.close();
    qputenv("QT_LOGGING_RULES", "corvalin.debug=true");
    ClientRun client(portal);
    const bool started = client.start();
    qunsetenv("QT_LOGGING_RULES");
    QVERIFY(started);
    QVERIFY(client.waitForWindows());
    if (listening)
        QTRY_COMPARE_WITH_TIMEOUT(fixture.count(QStringLiteral("/pc/index.phtml")), 1, 30000);
    const QRect where = queryWindow(client.launcher()).geometry;

    // The minimise button takes both windows away; restoring brings the panel back on top.
    QVERIFY(clickControl(client.panel(), QStringLiteral("minimizeButton")));
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(client.launcher()).wmState, QStringLiteral("Iconic"),
                              30000);
    QVERIFY(queryWindow(client.panel()).wmState != QLatin1String("Normal"));
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), client.launcher()});
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(client.panel()).wmState, QStringLiteral("Normal"), 30000);
    QCOMPARE(queryWindow(client.launcher()).geometry, where);
    QCOMPARE(queryWindow(client.panel()).geometry, where);

    // Declined: nothing changes.
    const qint64 pid = client.process().processId();
    QVERIFY(clickControl(client.panel(), QStringLiteral("closeButton")));
    QString box = findBox(pid);
    QVERIFY(!box.isEmpty());
    QVERIFY(clickControl(box, QStringLiteral("cancelButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!queryWindow(box).exists, 30000);
    QVERIFY(client.running());
    QCOMPARE(queryWindow(client.panel()).geometry, where);
    QCOMPARE(queryWindow(client.panel()).wmState, QStringLiteral("Normal"));
    // The held page has not come (the client's notice stands in for it once its 20 s are up, on
    // a slow machine); where nothing listens, the engine's error page shows.
    if (listening)
        QVERIFY(!client.pageShown() || client.standardError().contains(kStalledLine));
    else
        QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 15000);

    // Accepted from the window manager's close request: the process ends at once, status 0.
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), client.launcher(),
             QStringLiteral("key"), QStringLiteral("alt+F4")});
    box = findBox(pid);
    QVERIFY(!box.isEmpty());
    QVERIFY(clickControl(box, QStringLiteral("okButton")));
    QVERIFY(hasEnded(client.process(), 30000));
    QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process().exitCode(), 0);
}

void TestLauncherRun::screenshotUnderCompositor()
{
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    QVERIFY(compositor.waitForStarted());
    ClientRun client(m_portal.baseUrl());
    QVERIFY(client.start());
    QVERIFY(client.waitForWindows());
    QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 30000);

    const QRect launcher = queryWindow(client.launcher()).geometry;
    const QImage art = QImage(sourcePath(QStringLiteral("src/res/png/319.png")))
                           .convertToFormat(QImage::Format_ARGB32);
    QImage shot;
    // The page draws a moment after it is placed: wait until its form shows on the screen.
    QVERIFY(QTest::qWaitFor(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
                QImage::Format_RGB32);
            // The portal's dark page, not the engine's blank white one.
            return qRed(shot.pixel(launcher.topLeft() + QPoint(500, 400))) < 100;
        },
        30000));
    const QString file = QDir(QStringLiteral(CORVALIN_BIN_DIR))
                             .absoluteFilePath(QStringLiteral("../launcher-screenshot.png"));
    QVERIFY(shot.save(file));
    qInfo("screenshot: %s", qPrintable(QDir::cleanPath(file)));

    // The key colour never reaches the screen.
    for (int y = launcher.top(); y <= launcher.bottom(); y += 2) {
        for (int x = launcher.left(); x <= launcher.right(); x += 2) {
            if (shot.pixel(x, y) == 0xff00ff00)
                QFAIL(qPrintable(QStringLiteral("key colour at %1,%2").arg(x).arg(y)));
        }
    }
    // The frame art shows where neither the page nor a button is (opaque pixels, at 250/255
    // under nothing): a point of the gold border.
    const QPoint border(330, 400);
    const QRgb drawn = shot.pixel(launcher.topLeft() + border);
    const QRgb source = art.pixel(border);
    QVERIFY(qAbs(qRed(drawn) - qRed(source)) < 8 && qAbs(qGreen(drawn) - qGreen(source)) < 8);
    // Fully transparent corners show what lies below (the bare root window).
    QCOMPARE(shot.pixel(launcher.topLeft() + QPoint(5, 5)), shot.pixel(QPoint(5, 5)));

    compositor.terminate();
    compositor.waitForFinished(10000);
}

CORVALIN_BROWSER_TEST_MAIN(TestLauncherRun)
#include "tst_launcherrun.moc"
