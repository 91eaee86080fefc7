// The real client in a Wayland session: weston with its desktop shell, the client on the X
// display that XWayland serves, as on a Wayland desktop.

#include "browsertest.h"
#include "launcherdriver.h"
#include "playerlogin.h"
#include "support/portalprocess.h"
#include "support/processwait.h"
#include "support/testhome.h"
#include "westonsession.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

namespace {

constexpr QSize kLauncherSize(1600, 800);

// Points the X tools at `display` while it lives: the client started meanwhile runs there too.
class DisplayScope final
{
public:
    explicit DisplayScope(const QString& display)
        : m_saved(qgetenv("DISPLAY"))
    {
        qputenv("DISPLAY", display.toLatin1());
    }
    ~DisplayScope() { qputenv("DISPLAY", m_saved); }
    DisplayScope(const DisplayScope&) = delete;
    DisplayScope& operator=(const DisplayScope&) = delete;

private:
    QByteArray m_saved;
};

bool sameColour(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Where the compositor shows the launcher, once it shows the launcher and the panel at one place;
// an invalid rectangle when it does not within the time.
QRect launcherOnScreen(WestonSession& session)
{
    QList<QRect> views;
    const bool together = QTest::qWaitFor(
        [&] {
            views = session.windowViews(QStringLiteral("Corvalin"));
            return views.size() == 2 && views.first() == views.last();
        },
        20000);
    if (!together) {
        qWarning() << "the compositor shows the client's windows at" << views;
        return {};
    }
    // The frame's margin is the same on every side.
    const QRect frame = views.first();
    const QPoint margin((frame.width() - kLauncherSize.width()) / 2,
                        (frame.height() - kLauncherSize.height()) / 2);
    return QRect(frame.topLeft() + margin, kLauncherSize);
}

// Empty when `shot` shows the launcher's picture at `at` with the login page over its dark area
// and no key colour anywhere; else what is wrong.
QString launcherMismatch(const QImage& shot, QPoint at)
{
    if (shot.isNull())
        return QStringLiteral("no screenshot");
    static const QImage art = QImage(sourcePath(QStringLiteral("src/res/png/319.png")))
                                  .convertToFormat(QImage::Format_ARGB32);
    // Opaque points of the picture outside the page: the gold border left and right of it, the
    // name plate above, the frame below, the two buttons at the top right.
    for (const QPoint point : {QPoint(330, 400), QPoint(1350, 450), QPoint(800, 100),
                               QPoint(800, 715), QPoint(1363, 167), QPoint(1337, 183)}) {
        const QRgb drawn = shot.pixel(at + point);
        if (!sameColour(drawn, art.pixel(point), 12))
            return QStringLiteral("picture point %1,%2 drawn as #%3, picture has #%4")
                .arg(point.x())
                .arg(point.y())
                .arg(drawn, 8, 16, QLatin1Char('0'))
                .arg(art.pixel(point), 8, 16, QLatin1Char('0'));
    }
    // The page: its form and texts make many points differ from the picture's dark area.
    int pagePoints = 0;
    for (int y = kPanelPage.top(); y <= kPanelPage.bottom(); y += 4) {
        for (int x = kPanelPage.left(); x <= kPanelPage.right(); x += 4)
            pagePoints += !sameColour(shot.pixel(at + QPoint(x, y)), art.pixel(x, y), 40);
    }
    if (pagePoints < 500)
        return QStringLiteral("the page area looks like the bare picture (%1 points differ)")
            .arg(pagePoints);
    const QRect visible = QRect(at, kLauncherSize) & shot.rect();
    for (int y = visible.top(); y <= visible.bottom(); y += 2) {
        for (int x = visible.left(); x <= visible.right(); x += 2) {
            if (shot.pixel(x, y) == 0xff00ff00)
                return QStringLiteral("key colour at %1,%2").arg(x).arg(y);
        }
    }
    return {};
}

// XWayland's pointer position, root coordinates; (-1, -1) when unknown.
QPoint xPointer()
{
    static const QRegularExpression location(QStringLiteral("^x:(-?\\d+) y:(-?\\d+) "));
    const auto match =
        location.match(runTool(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")}));
    return match.hasMatch() ? QPoint(match.captured(1).toInt(), match.captured(2).toInt())
                            : QPoint(-1, -1);
}

// Moves the session's pointer to `at` (output coordinates) and clicks there, once the pointer is
// known to be there: weston's pointer lined up with the host's, and a nudge on the host moving
// XWayland's pointer by as much. (XWayland's coordinates can be off by a window's stale place, so
// they are compared by the nudge, not with `at`.)
bool clickOnOutput(WestonSession& session, QPoint at)
{
    const auto moveTo = [&](QPoint point) {
        session.runOnHost(
            QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
    };
    int attempt = 0;
    const bool following = QTest::qWaitFor(
        [&] {
            const QPoint nudge(1 + attempt++ % 7, 3);
            session.lineUpPointer();
            const QPoint before = xPointer();
            moveTo(at + nudge);
            QPoint nudged;
            if (!QTest::qWaitFor([&] { return (nudged = xPointer()) != before; }, 1000))
                return false;
            moveTo(at);
            return QTest::qWaitFor([&] { return xPointer() == nudged - nudge; }, 1000);
        },
        20000);
    if (following)
        session.runOnHost(QStringLiteral("xdotool"),
                          {QStringLiteral("click"), QStringLiteral("1")});
    return following;
}

QString saveShot(const QImage& shot, const QString& name)
{
    const QString file = QDir::cleanPath(
        QDir(QStringLiteral(CORVALIN_BIN_DIR)).absoluteFilePath(QStringLiteral("../") + name));
    return shot.save(file) ? file : QString();
}

} // namespace

class TestWaylandSession final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void launcherWithItsPanel_data();
    void launcherWithItsPanel();
    void typedLoginToTheMainWindow();

private:
    // Types the demo player's login into the panel's page with the session's keyboard; true once
    // the portal has served the server list.
    bool typeLogin(WestonSession& session, ClientRun& client, const QRect& panel);

    PortalProcess m_portal;
    PortalLayout m_layout;
};

void TestWaylandSession::initTestCase()
{
    if (const QString missing = WestonSession::missingPrograms(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY(m_portal.start());
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    m_layout = *layout;
}

void TestWaylandSession::launcherWithItsPanel_data()
{
    QTest::addColumn<QSize>("output");
    // Whether the window manager lets the launcher take its centred place: weston takes a window
    // mapped at (0, 0) for one without a place of its own and puts it where it likes.
    QTest::addColumn<bool>("centred");

    QTest::newRow("centred") << QSize(1920, 1080) << true;
    QTest::newRow("placed by the compositor") << kLauncherSize << false;
}

void TestWaylandSession::launcherWithItsPanel()
{
    QFETCH(QSize, output);
    QFETCH(bool, centred);

    WestonSession session;
    QVERIFY2(session.start(WestonSession::Backend::Headless, output), qPrintable(session.log()));
    {
        const DisplayScope display(session.xDisplay());
        ClientRun client(m_portal.baseUrl());
        QVERIFY(client.start());
        QVERIFY2(client.waitForWindows(), qPrintable(client.standardError()));
        QVERIFY(client.running());
        QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 30000);
        QVERIFY(client.running());
        QCOMPARE(queryWindow(client.launcher()).geometry.size(), kLauncherSize);
        QCOMPARE(queryWindow(client.panel()).geometry.size(), kLauncherSize);

        // The panel exactly over the launcher, as on any other desktop: the compositor shows the
        // two windows (frames of the same size around them) at the same place.
        const QRect launcher = launcherOnScreen(session);
        QVERIFY2(launcher.isValid(), qPrintable(session.log()));
        if (centred) {
            // The work area is the whole output: weston's shell runs without a panel.
            const QPoint centre((output.width() - kLauncherSize.width()) / 2,
                                (output.height() - kLauncherSize.height()) / 2);
            QCOMPARE(launcher.topLeft(), centre);
        }
        QVERIFY(client.running());

        // What the compositor shows: the launcher's picture around the page (the panel's
        // transparent parts do not cover it), the portal's page in the panel, never the key
        // colour.
        QImage shot;
        QString mismatch;
        const bool composed = QTest::qWaitFor(
            [&] {
                shot = session.screenshot().convertToFormat(QImage::Format_RGB32);
                mismatch = launcherMismatch(shot, launcher.topLeft());
                return !shot.isNull() && mismatch.isEmpty();
            },
            30000);
        const QString file = saveShot(
            shot, QStringLiteral("weston-launcher-%1.png")
                      .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));
        qInfo("screenshot: %s", qPrintable(file));
        QVERIFY2(composed, qPrintable(mismatch));
        QVERIFY(client.running());
    }
    QVERIFY(session.stop());
    QVERIFY(!session.running());
}

bool TestWaylandSession::typeLogin(WestonSession& session, ClientRun& client, const QRect& panel)
{
    const QString login = QStringLiteral("/pc/login.phtml");
    const QString servers = QStringLiteral("/pc/servers.phtml");
    const qint64 listed = m_portal.requestCount(servers);
    const auto type = [&](const QString& text) {
        session.runOnHost(
            QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    };
    const auto key = [&](const QString& name) {
        session.runOnHost(QStringLiteral("xdotool"), {QStringLiteral("key"), name});
    };
    bool refused = false;
    for (int attempt = 0; attempt < 4 && client.running(); ++attempt) {
        const qint64 tried = m_portal.requestCount(login);
        // The host display's coordinates are the output's, and XWayland's are too.
        const QPoint field = panel.topLeft() + kPanelPage.topLeft() +
                             (refused ? m_layout.usernameAfterError : m_layout.username);
        if (!clickOnOutput(session, field))
            return false;
        key(QStringLiteral("ctrl+a"));
        type(QStringLiteral("player"));
        key(QStringLiteral("Tab"));
        type(QStringLiteral("corvalin"));
        key(QStringLiteral("Return"));
        if (!QTest::qWaitFor([&] { return m_portal.requestCount(login) > tried; }, 15000))
            continue;
        if (QTest::qWaitFor([&] { return m_portal.requestCount(servers) > listed; }, 30000))
            return true;
        refused = true;
    }
    return false;
}

void TestWaylandSession::typedLoginToTheMainWindow()
{
    const QSize output(1920, 1080);
    WestonSession session;
    QVERIFY2(session.start(WestonSession::Backend::Nested, output), qPrintable(session.log()));
    QVERIFY(session.hasSeat());
    {
        const DisplayScope display(session.xDisplay());
        ClientRun client(m_portal.baseUrl());
        QVERIFY(client.start());
        QVERIFY2(client.waitForWindows(), qPrintable(client.standardError()));
        QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 30000);
        QVERIFY(client.running());
        // The host display's coordinates are the output's: the panel, over the launcher, where
        // the compositor shows it.
        const qint64 pid = client.process().processId();
        const QRect panel = launcherOnScreen(session);
        QVERIFY2(panel.isValid(), qPrintable(session.log()));

        const bool loggedIn = typeLogin(session, client, panel);
        if (!loggedIn)
            qInfo("screenshot: %s",
                  qPrintable(saveShot(session.screenshot(), QStringLiteral("weston-login.png"))));
        QVERIFY2(loggedIn, qPrintable(client.standardError()));
        QVERIFY(client.running());

        // The first server, clicked until the main window takes the launcher's place.
        const qint64 played = m_portal.requestCount(QStringLiteral("/play"));
        const QPoint server = panel.topLeft() + kPanelPage.topLeft() + m_layout.server1;
        QString main;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         if (!windowOf(pid, QStringLiteral("Corvalin"),
                                       QStringLiteral("corvalin-launcher"))
                                  .isEmpty())
                             clickOnOutput(session, server);
                         main = windowOf(pid, QStringLiteral("Corvalin"),
                                         QStringLiteral("corvalin-main"));
                         return !main.isEmpty() || !client.running();
                     },
                     90000) &&
                     !main.isEmpty(),
                 qPrintable(client.standardError()));
        QVERIFY(client.running());

        // Over the work area (the whole output), on the game page the login led to: as large as
        // the output, its title strip from the output's top-left corner (the strip's left
        // picture) to its right edge (the close button), the page below it to the bottom edge.
        QTRY_COMPARE_WITH_TIMEOUT(queryWindow(main).geometry.size(), output, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(QStringLiteral("/play")), played + 1,
                                  30000);
        QVERIFY(client.running());
        const QImage left = QImage(sourcePath(QStringLiteral("src/res/png/203.png")))
                                .convertToFormat(QImage::Format_RGB32);
        const QImage close = QImage(sourcePath(QStringLiteral("src/res/png/207.png")))
                                 .convertToFormat(QImage::Format_RGB32);
        const QPoint closeAt(output.width() - 28, 3);
        QImage shot;
        const bool shown = QTest::qWaitFor(
            [&] {
                shot = session.screenshot().convertToFormat(QImage::Format_RGB32);
                if (shot.isNull())
                    return false;
                // The game page's dark ground down to the output's bottom edge.
                for (const QPoint point :
                     {QPoint(10, 40), QPoint(output.width() / 2, output.height() - 2)}) {
                    if (qGray(shot.pixel(point)) > 60)
                        return false;
                }
                for (const QPoint point : {QPoint(0, 0), QPoint(100, 15), QPoint(202, 29)}) {
                    if (!sameColour(shot.pixel(point), left.pixel(point), 12))
                        return false;
                }
                // The cross's opaque strokes.
                for (const QPoint point :
                     {QPoint(9, 8), QPoint(18, 8), QPoint(14, 12), QPoint(9, 17), QPoint(18, 17)}) {
                    if (!sameColour(shot.pixel(closeAt + point), close.pixel(point), 12))
                        return false;
                }
                return true;
            },
            20000);
        qInfo("screenshot: %s", qPrintable(saveShot(shot, QStringLiteral("weston-main.png"))));
        QVERIFY(shown);
        QVERIFY(client.running());

        // The close button asks; Return takes the box's OK, and the client ends with status 0.
        QVERIFY(clickOnOutput(session, QPoint(output.width() - 14, 15)));
        QTRY_VERIFY_WITH_TIMEOUT(!windowOf(pid, QStringLiteral("^关闭提示$")).isEmpty(), 20000);
        QVERIFY(client.running());
        session.runOnHost(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(hasEnded(client.process(), 30000));
        QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process().exitCode(), 0);
    }
    QVERIFY(session.stop());
    QVERIFY(!session.running());
}

CORVALIN_BROWSER_TEST_MAIN(TestWaylandSession)
#include "tst_waylandsession.moc"
