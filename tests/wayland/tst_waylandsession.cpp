// The real client in a Wayland session: weston with its desktop shell, the client on the X
// display that XWayland serves, as on a Wayland desktop.

#include "browsertest.h"
#include "launcherdriver.h"
#include "playerlogin.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "westonsession.h"

#include <QApplication>
#include <QDir>
#include <QTest>

namespace {

constexpr QSize kLauncherSize(1600, 800);

// A point of the launcher picture's gold border, left of the page: the panel lets the picture
// show there.
constexpr QPoint kBorderPoint(330, 400);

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

QString saveShot(const QImage& shot, const QString& name)
{
    const QString file = QDir::cleanPath(
        QDir(QStringLiteral(CORVALIN_BIN_DIR)).absoluteFilePath(QStringLiteral("../") + name));
    return shot.save(file) ? file : QString();
}

} // namespace

Q_DECLARE_METATYPE(WestonSession::Backend)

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
    QTest::addColumn<WestonSession::Backend>("backend");
    QTest::addColumn<QSize>("output");
    // Whether the window manager lets the launcher take its centred place: weston takes a window
    // mapped at (0, 0) for one without a place of its own and puts it where it likes.
    QTest::addColumn<bool>("centred");

    QTest::newRow("headless") << WestonSession::Backend::Headless << QSize(1920, 1080) << true;
    QTest::newRow("nested") << WestonSession::Backend::Nested << QSize(1920, 1080) << true;
    QTest::newRow("headless, output of the launcher's size")
        << WestonSession::Backend::Headless << kLauncherSize << false;
}

void TestWaylandSession::launcherWithItsPanel()
{
    QFETCH(WestonSession::Backend, backend);
    QFETCH(QSize, output);
    QFETCH(bool, centred);

    WestonSession session;
    QVERIFY2(session.start(backend, output), qPrintable(session.log()));
    {
        const DisplayScope display(session.xDisplay());
        ClientRun client(m_portal.baseUrl());
        QVERIFY(client.start());
        QVERIFY2(client.waitForWindows(), qPrintable(client.standardError()));
        QVERIFY(client.running());
        QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 30000);
        QVERIFY(client.running());

        // The work area is the whole output: weston's shell runs without a panel.
        const QRect launcher = queryWindow(client.launcher()).geometry;
        QCOMPARE(launcher.size(), kLauncherSize);
        if (centred) {
            const QPoint centre((output.width() - kLauncherSize.width()) / 2,
                                (output.height() - kLauncherSize.height()) / 2);
            QCOMPARE(launcher.topLeft(), centre);
        }
        // Exactly over the launcher, as on any other desktop.
        QTRY_COMPARE_WITH_TIMEOUT(queryWindow(client.panel()).geometry, launcher, 10000);
        QVERIFY(client.running());

        // What the compositor shows: the portal's dark page in the panel, the launcher's picture
        // around it (not covered by the panel's transparent parts), and never the key colour.
        const QImage art = QImage(sourcePath(QStringLiteral("src/res/png/319.png")))
                               .convertToFormat(QImage::Format_ARGB32);
        const QRect page = kPanelPage.translated(launcher.topLeft());
        QImage shot;
        const bool composed = QTest::qWaitFor(
            [&] {
                shot = session.screenshot().convertToFormat(QImage::Format_RGB32);
                return !shot.isNull() && qRed(shot.pixel(page.topLeft() + QPoint(163, 225))) < 100;
            },
            30000);
        const QString file =
            saveShot(shot, QStringLiteral("weston-launcher-%1.png").arg(QTest::currentDataTag())
                               .replace(u' ', u'-')
                               .remove(u','));
        QVERIFY2(composed, qPrintable(file));
        qInfo("screenshot: %s", qPrintable(file));
        const QRgb border = shot.pixel(launcher.topLeft() + kBorderPoint);
        QVERIFY2(sameColour(border, art.pixel(kBorderPoint), 12),
                 qPrintable(QStringLiteral("launcher border drawn as #%1, picture has #%2")
                                .arg(border, 8, 16, QLatin1Char('0'))
                                .arg(art.pixel(kBorderPoint), 8, 16, QLatin1Char('0'))));
        const QRect visible = launcher & shot.rect();
        for (int y = visible.top(); y <= visible.bottom(); y += 2) {
            for (int x = visible.left(); x <= visible.right(); x += 2) {
                if (shot.pixel(x, y) == 0xff00ff00)
                    QFAIL(qPrintable(QStringLiteral("key colour at %1,%2").arg(x).arg(y)));
            }
        }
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
        session.runOnHost(QStringLiteral("xdotool"), {QStringLiteral("type"),
                                                      QStringLiteral("--delay"),
                                                      QStringLiteral("40"), text});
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
        session.runOnHost(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(field.x()),
                           QString::number(field.y()), QStringLiteral("click"),
                           QStringLiteral("1")});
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
        const QRect panel = queryWindow(client.panel()).geometry;
        QCOMPARE(panel, queryWindow(client.launcher()).geometry);

        QVERIFY2(typeLogin(session, client, panel), qPrintable(client.standardError()));
        QVERIFY(client.running());

        // The first server, clicked until the main window takes the launcher's place.
        const qint64 pid = client.process().processId();
        const qint64 played = m_portal.requestCount(QStringLiteral("/play"));
        const QPoint server = panel.topLeft() + kPanelPage.topLeft() + m_layout.server1;
        QString main;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         if (!windowOf(pid, QStringLiteral("Corvalin"),
                                       QStringLiteral("corvalin-launcher"))
                                  .isEmpty())
                             session.runOnHost(QStringLiteral("xdotool"),
                                               {QStringLiteral("mousemove"),
                                                QString::number(server.x()),
                                                QString::number(server.y()),
                                                QStringLiteral("click"), QStringLiteral("1")});
                         main = windowOf(pid, QStringLiteral("Corvalin"),
                                         QStringLiteral("corvalin-main"));
                         return !main.isEmpty() || !client.running();
                     },
                     90000) &&
                     !main.isEmpty(),
                 qPrintable(client.standardError()));
        QVERIFY(client.running());

        // Over the work area (the whole output), on the game page the login led to.
        QTRY_COMPARE_WITH_TIMEOUT(queryWindow(main).geometry, QRect(QPoint(0, 0), output), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(QStringLiteral("/play")), played + 1,
                                  30000);
        QVERIFY(client.running());
        const QImage shot = session.screenshot();
        qInfo("screenshot: %s", qPrintable(saveShot(shot, QStringLiteral("weston-main.png"))));
        QVERIFY(!shot.isNull());
        // The title strip's left picture at the output's top-left corner.
        const QImage strip = QImage(sourcePath(QStringLiteral("src/res/png/203.png")))
                                 .convertToFormat(QImage::Format_RGB32);
        QVERIFY(sameColour(shot.pixel(100, 15), strip.pixel(100, 15), 12));

        // The close button asks; Return takes the box's OK, and the client ends with status 0.
        session.runOnHost(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(output.width() - 14),
                           QStringLiteral("15"), QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(!windowOf(pid, QStringLiteral("^关闭提示$")).isEmpty(), 20000);
        QVERIFY(client.running());
        session.runOnHost(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(client.process().waitForFinished(30000));
        QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process().exitCode(), 0);
    }
    QVERIFY(session.stop());
    QVERIFY(!session.running());
}

CORVALIN_BROWSER_TEST_MAIN(TestWaylandSession)
#include "tst_waylandsession.moc"
