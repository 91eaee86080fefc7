#include "browsertest.h"
#include "launcherdriver.h"
#include "mainwndtest.h"
#include "notificationservice.h"
#include "playerlogin.h"
#include "res/resources.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "traydriver.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QUrl>

// The game page's notifications on the desktop, on the real client started as a player starts it:
// the demo game's reminder (its 提醒 link, the N key) on a notification service of the test's own,
// a click on the notice bringing the hidden window back, a partner's frame of another site refused,
// and the tray's message where no session bus answers.

namespace {

#define VERIFY_ALIVE(player)                                                                       \
    QVERIFY2((player).client.running(),                                                            \
             qPrintable(QStringLiteral("the client ended: ") + (player).client.standardError()))

// What the demo game's reminder says.
const QString kReminderTitle = QStringLiteral("远征归来");
const QString kReminderBody = QStringLiteral("骑士带回了 100 金币，快回来看看！");

// The partner's page asks for the permission as it loads and says what it got to its own server.
const QByteArray kPartnerPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>partner</title></head><body>"
    "<p>partner</p><script>"
    "Notification.requestPermission().then(function (p) {"
    "  fetch('/result/' + p, { method: 'POST', cache: 'no-store' });"
    "  if (p === 'granted') new Notification('partner', { body: 'not the game' });"
    "});"
    "</script></body></html>";

QString activeWindow()
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
}

// The picture a notice of the client carries: its icon at the notifier's size.
QImage gameIcon()
{
    return QImage(Res::resourcePath(Res::Kind::Icon, Res::IDI_MAIN_ICON))
        .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

class TestNotifications final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void reminderOnTheDesktopAndBack();
    void trayMessageWithoutSessionBus();

private:
    struct Player
    {
        explicit Player(const QString& portalUrl)
            : client(portalUrl)
        {}
        ClientRun client;
        QString main;
        qint64 pid = 0;
    };

    // Logs in and waits until the game page and its partner's frame have run their scripts.
    bool play(Player& player);
    // The player asks the game for a reminder; true once the game says what it got.
    bool askForReminder(Player& player);
    bool hideWithBossKey(Player& player);
    qint64 outcomes(const QString& outcome) const
    {
        return m_portal.requestCount(QStringLiteral("/play/notice/") + outcome);
    }

    std::unique_ptr<FixtureServer> m_partner;
    PortalProcess m_portal;
    PortalLayout m_layout;
    std::unique_ptr<TrayHost> m_tray;
};

void TestNotifications::initTestCase()
{
    // The partner is another site: another loopback address, not the portal's.
    m_partner = std::make_unique<FixtureServer>(QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(m_partner->isListening());
    m_partner->setPage(QStringLiteral("/ad"), kPartnerPage);
    qputenv("CORVALIN_PORTAL_PARTNER", (m_partner->baseUrl() + QStringLiteral("/ad")).toUtf8());
    const bool started = m_portal.start();
    qunsetenv("CORVALIN_PORTAL_PARTNER");
    QVERIFY(started);
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    m_layout = *layout;
    m_tray = std::make_unique<TrayHost>();
    QVERIFY(m_tray->isRunning());
    const QScreen* screen = QGuiApplication::primaryScreen();
    QTRY_VERIFY_WITH_TIMEOUT(screen->availableGeometry().height() < screen->geometry().height(),
                             20000);
}

void TestNotifications::cleanupTestCase()
{
    m_tray.reset();
}

bool TestNotifications::play(Player& player)
{
    const qint64 started = m_portal.requestCount(QStringLiteral("/play/started"));
    const int partnerAnswers = m_partner->count(QStringLiteral("/result/denied")) +
                               m_partner->count(QStringLiteral("/result/default")) +
                               m_partner->count(QStringLiteral("/result/granted"));
    if (!player.client.start())
        return false;
    player.main = playThrough(player.client, m_portal, m_layout);
    player.pid = player.client.process().processId();
    const auto partnerAnswered = [&] {
        return m_partner->count(QStringLiteral("/result/denied")) +
                   m_partner->count(QStringLiteral("/result/default")) +
                   m_partner->count(QStringLiteral("/result/granted")) >
               partnerAnswers;
    };
    return !player.main.isEmpty() &&
           QTest::qWaitFor(
               [&] { return m_portal.requestCount(QStringLiteral("/play/started")) > started; },
               30000) &&
           QTest::qWaitFor(partnerAnswered, 30000);
}

bool TestNotifications::askForReminder(Player& player)
{
    const qint64 before = outcomes(QStringLiteral("granted")) + outcomes(QStringLiteral("denied")) +
                          outcomes(QStringLiteral("failed"));
    if (!xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), player.main}) ||
        !QTest::qWaitFor([&] { return activeWindow() == player.main; }, 20000))
        return false;
    // The page has the keyboard focus, as after the player's click into the game.
    const QSize size = queryWindow(player.main).geometry.size();
    clickAt(player.main, QPoint(size.width() / 2, size.height() / 2));
    pressKey(QStringLiteral("n"));
    return QTest::qWaitFor(
        [&] {
            return outcomes(QStringLiteral("granted")) + outcomes(QStringLiteral("denied")) +
                       outcomes(QStringLiteral("failed")) >
                   before;
        },
        20000);
}

bool TestNotifications::hideWithBossKey(Player& player)
{
    if (!xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), player.main}) ||
        !QTest::qWaitFor([&] { return activeWindow() == player.main; }, 20000))
        return false;
    pressKey(QStringLiteral("F10"));
    return QTest::qWaitFor([&] { return !viewable(player.main); }, 20000);
}

void TestNotifications::reminderOnTheDesktopAndBack()
{
    TestSessionBus bus;
    QVERIFY(!bus.address().isEmpty());
    NotificationService service(bus);
    QVERIFY(service.registered());

    const int partnerDenied = m_partner->count(QStringLiteral("/result/denied"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    qputenv("QT_LOGGING_RULES", "corvalin.debug=true");
    Player player(m_portal.baseUrl());
    const bool played = play(player);
    qunsetenv("QT_LOGGING_RULES");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY2(played, qPrintable(player.client.standardError()));
    VERIFY_ALIVE(player);

    // The partner's frame, of another site, was refused by the client (its debug line names the
    // frame's origin) and showed nothing.
    QCOMPARE(m_partner->count(QStringLiteral("/result/denied")), partnerDenied + 1);
    QVERIFY2(player.client.standardError().contains(
                 QRegularExpression(QStringLiteral("权限请求已拒绝:\\d+ ") +
                                    QRegularExpression::escape(m_partner->baseUrl()))),
             qPrintable(player.client.standardError()));
    QCOMPARE(m_partner->count(QStringLiteral("/result/granted")), 0);
    QVERIFY(service.notices().isEmpty());

    // The game's own reminder: granted, on the desktop with its texts, sent by the game with the
    // game's icon and a default action; the page hears that it showed.
    const qint64 shown = outcomes(QStringLiteral("shown"));
    QVERIFY(askForReminder(player));
    QCOMPARE(outcomes(QStringLiteral("denied")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(service.notices().size(), 1, 20000);
    const NotificationService::Notice notice = service.notices().first();
    QCOMPARE(notice.summary, kReminderTitle);
    QCOMPARE(notice.body, kReminderBody);
    QCOMPARE(notice.appName, QStringLiteral("Corvalin"));
    QVERIFY(notice.actions.contains(QStringLiteral("default")));
    // The client as the desktop knows it: the installation's icon file, the menu entry's id.
    const QString iconFile = player.client.homePath() +
                             QStringLiteral("/.local/share/tervoxcorval/corval/res/client.png");
    QVERIFY(QFileInfo(iconFile).isFile());
    QVERIFY2(notice.appIcon.startsWith(QStringLiteral("file:///")), qPrintable(notice.appIcon));
    QCOMPARE(QUrl(notice.appIcon).toLocalFile(), iconFile);
    QCOMPARE(notice.hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("Tervox Games-Corvalin-《Corvalin》"));
    QCOMPARE(notice.image.convertToFormat(QImage::Format_RGBA8888), gameIcon());
    QTRY_COMPARE_WITH_TIMEOUT(outcomes(QStringLiteral("shown")), shown + 1, 20000);
    VERIFY_ALIVE(player);

    // Hidden behind the boss key, a click on the notice brings the window back in front, and the
    // page hears of the click and of the notice's closing.
    const qint64 clicked = outcomes(QStringLiteral("clicked"));
    const qint64 closed = outcomes(QStringLiteral("closed"));
    QVERIFY(hideWithBossKey(player));
    VERIFY_ALIVE(player);
    service.click(notice.id);
    QTRY_VERIFY_WITH_TIMEOUT(viewable(player.main), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), player.main, 20000);
    QCOMPARE(queryWindow(player.main).geometry,
             QGuiApplication::primaryScreen()->availableGeometry());
    QTRY_COMPARE_WITH_TIMEOUT(outcomes(QStringLiteral("clicked")), clicked + 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(outcomes(QStringLiteral("closed")), closed + 1, 20000);
    VERIFY_ALIVE(player);
}

void TestNotifications::trayMessageWithoutSessionBus()
{
    // The tests' session bus points nowhere: the reminder becomes the tray icon's message.
    Player player(m_portal.baseUrl());
    QVERIFY2(play(player), qPrintable(player.client.standardError()));
    VERIFY_ALIVE(player);
    QTRY_VERIFY_WITH_TIMEOUT(!trayIconOf(player.pid).isEmpty(), 20000);

    const qint64 shown = outcomes(QStringLiteral("shown"));
    const QStringList before = viewableWindowsOf(player.pid);
    QVERIFY(askForReminder(player));
    const QString message = newWindowOf(player.pid, before);
    QVERIFY2(!message.isEmpty(), "no tray message");
    QTRY_COMPARE_WITH_TIMEOUT(outcomes(QStringLiteral("shown")), shown + 1, 20000);
    VERIFY_ALIVE(player);

    // A click on the message brings the hidden window back.
    const qint64 clicked = outcomes(QStringLiteral("clicked"));
    QVERIFY(hideWithBossKey(player));
    QVERIFY(viewable(message));
    const QRect g = queryWindow(message).geometry;
    QVERIFY(
        xdotool({QStringLiteral("mousemove"), QString::number(g.center().x()),
                 QString::number(g.center().y()), QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(player.main), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), player.main, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(outcomes(QStringLiteral("clicked")), clicked + 1, 20000);
    VERIFY_ALIVE(player);
}

CORVALIN_BROWSER_TEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
