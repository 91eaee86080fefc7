// What the player sets on the real client, started as a player starts it: the player's own keys,
// the zoom, the game's sound, and the game's timers while the window is hidden. After each step
// the test looks at what a player would see or hear and at whether the process lives.
#include "browsertest.h"
#include "gamewnddriver.h"
#include "launcherdriver.h"
#include "mainwndtest.h"
#include "namedcontrols.h"
#include "playerlogin.h"
#include "soundserver.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "titlefaces.h"
#include "traydriver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonObject>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

#define VERIFY_ALIVE(client)                                                                       \
    QVERIFY2((client).running(),                                                                   \
             qPrintable(QStringLiteral("the client ended: ") + (client).standardError()))

QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QRect screenRect()
{
    return QGuiApplication::primaryScreen()->geometry();
}

QString activeWindow()
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
}

bool activate(const QString& window)
{
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) &&
           QTest::qWaitFor([&] { return activeWindow() == window; }, 20000);
}

// A left click in the middle of the game page, which the demo game answers with a chime.
void clickGame(const QString& main)
{
    const QRect g = queryWindow(main).geometry;
    xdotool({QStringLiteral("mousemove"), QString::number(g.center().x()),
             QString::number(g.center().y() + 60), QStringLiteral("click"), QStringLiteral("1")});
}

// The features disabled in the engine's processes below `root` that show their command line,
// when they all agree; empty otherwise.
QByteArray engineDisabledFeatures(qint64 root)
{
    QHash<qint64, qint64> parentOf;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parentOf.insert(entry.toLongLong(), fields.at(1).toLongLong());
    }
    QByteArray agreed;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        qint64 up = it.value();
        while (up > 1 && up != root)
            up = parentOf.value(up, 0);
        if (up != root)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(it.key()));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // A process that has set its title (the engine's helpers do, in the sanitizer build)
        // shows its arguments joined by spaces, as one.
        for (const QByteArray& argument : cmdline.readAll().replace('\0', ' ').split(' ')) {
            if (!argument.startsWith("--disable-features="))
                continue;
            const QByteArray features = argument.mid(19);
            if (!agreed.isEmpty() && agreed != features)
                return {};
            agreed = features;
        }
    }
    return agreed;
}

// Title button `name` of the main window `main` as the screen shows it, where the window says
// it is; a null picture while it says nothing.
QImage titleButtonOnScreen(const QString& main, const QString& name)
{
    const auto placed = controlRect(main, name);
    if (!placed)
        return {};
    const QRect at = placed->translated(queryWindow(main).geometry.topLeft());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), at.width(), at.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestPlayerSettings final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void zoomKeptPerSite();
    void soundOffKeptAndFollowed();
    void hiddenPageKeepsCounting();
    void playersKeys_data();
    void playersKeys();

private:
    // Logs in (or, logged in already, picks the server) and waits for the game page; the main
    // window, or empty.
    QString play(ClientRun& client, bool again = false);
    qint64 count(const QString& path) const { return m_portal.requestCount(path); }
    // The loudest sound of a chime the player asks for with a click on the game.
    int chime(const QString& main);

    PortalProcess m_portal;
    PortalLayout m_layout;
    std::unique_ptr<TrayHost> m_tray;
    std::unique_ptr<SoundServer> m_sound;
};

void TestPlayerSettings::initTestCase()
{
    QVERIFY(m_portal.start());
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    m_layout = *layout;
    m_tray = std::make_unique<TrayHost>();
    QVERIFY(m_tray->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(workArea().height() < screenRect().height(), 20000);
    // Every client of this test plays into the test's own speakers.
    m_sound = std::make_unique<SoundServer>();
    QVERIFY(m_sound->isRunning());
    qputenv("PULSE_SERVER",
            m_sound->environment({}).value(QStringLiteral("PULSE_SERVER")).toUtf8());
}

void TestPlayerSettings::cleanupTestCase()
{
    qunsetenv("PULSE_SERVER");
    m_sound.reset();
    m_tray.reset();
}

QString TestPlayerSettings::play(ClientRun& client, bool again)
{
    const qint64 started = count(QStringLiteral("/play/started"));
    if (!client.start())
        return {};
    const QString main =
        again ? playAgain(client, m_portal, m_layout) : playThrough(client, m_portal, m_layout);
    const bool ready =
        !main.isEmpty() &&
        QTest::qWaitFor([&] { return queryWindow(main).geometry == workArea(); }, 20000) &&
        QTest::qWaitFor([&] { return count(QStringLiteral("/play/started")) > started; }, 30000);
    return ready ? main : QString();
}

int TestPlayerSettings::chime(const QString& main)
{
    clickGame(main);
    return m_sound->loudestDuring(1200);
}

void TestPlayerSettings::playersKeys_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("bossKey"); // xdotool's names
    QTest::addColumn<QString>("fullScreenKey");
    QTest::addColumn<QStringList>("passedToGame"); // keys the client no longer takes
    QTest::addColumn<QString>("debugLine");        // what the client says of a setting it refused
    QTest::addColumn<QString>("bossKeyName");      // how the boss-key button names its key

    QTest::newRow("chosen keys") << QByteArray("screentoggle=F9\r\nfullscreen=Ctrl+F\r\n") << "F9"
                                 << "ctrl+f" << QStringList{"F10", "F11"} << QString() << u"F9"_s;
    QTest::newRow("nonsense") << QByteArray("screentoggle=Q\r\nfullscreen=Ctrl+Nope\r\n"
                                            "screenshots=F5\r\n")
                              << "F10"
                              << "F11" << QStringList() << "key setting screentoggle=Q" << u"F10"_s;
    QTest::newRow("one key twice")
        << QByteArray("screentoggle=F9\r\nfullscreen=F9\r\n") << "F9"
        << "F11" << QStringList{"F10"} << "key setting fullscreen=F9" << u"F9"_s;
}

void TestPlayerSettings::playersKeys()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, bossKey);
    QFETCH(QString, fullScreenKey);
    QFETCH(QStringList, passedToGame);
    QFETCH(QString, debugLine);
    QFETCH(QString, bossKeyName);

    ClientRun client(m_portal.baseUrl());
    QVERIFY(client.writeSettings(settings));
    qputenv("QT_LOGGING_RULES", "corvalin.debug=true");
    const QString main = play(client);
    qunsetenv("QT_LOGGING_RULES");
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    const qint64 pid = client.process().processId();
    VERIFY_ALIVE(client);

    // The boss-key button names the key in force on its face (the committed picture for F10) and
    // in its tooltip, which shows once the pointer rests on it.
    const QRect g = queryWindow(main).geometry;
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(g.center().x()),
                     QString::number(g.center().y())}));
    const QImage face = titleFaceAtRest(TitleButtons::BossKeyButton, bossKeyName, 1);
    const QString bossButton = QStringLiteral("bossKeyButton");
    QTRY_COMPARE_WITH_TIMEOUT(titleButtonOnScreen(main, bossButton), face, 20000);
    const QImage tip = tooltipOnScreen(QStringLiteral("老板键（快捷键%1）").arg(bossKeyName));
    QVERIFY(!tip.isNull());
    const QStringList before = viewableWindowsOf(pid);
    const QPoint boss = controlRect(main, bossButton).value_or(QRect()).center();
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), main,
                     QString::number(boss.x()), QString::number(boss.y())}));
    const QString shownTip = newWindowOf(pid, before);
    QVERIFY(!shownTip.isEmpty());
    const QRect tipRect = queryWindow(shownTip).geometry;
    QTRY_COMPARE_WITH_TIMEOUT(
        QGuiApplication::primaryScreen()
            ->grabWindow(0, tipRect.x(), tipRect.y(), tipRect.width(), tipRect.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32),
        tip, 20000);
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(g.center().x()),
                     QString::number(g.center().y())}));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(shownTip), 20000);
    VERIFY_ALIVE(client);

    // The boss key hides; the tray icon brings the window back.
    QVERIFY(activate(main));
    pressKey(bossKey);
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(main), 20000);
    VERIFY_ALIVE(client);
    const QString icon = trayIconOf(pid);
    QVERIFY(!icon.isEmpty());
    const QRect iconRect = queryWindow(icon).geometry;
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(iconRect.center().x()),
                     QString::number(iconRect.center().y()), QStringLiteral("click"),
                     QStringLiteral("1")}));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(main), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), main, 20000);
    VERIFY_ALIVE(client);

    // The full-screen key, there and back.
    pressKey(fullScreenKey);
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(main).geometry, screenRect(), 20000);
    pressKey(fullScreenKey);
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(main).geometry, workArea(), 20000);
    VERIFY_ALIVE(client);

    // The keys the player gave away are the game's: the client does nothing with them.
    clickGame(main);
    for (const QString& key : passedToGame) {
        const qint64 before = count(QStringLiteral("/play/key/") + key);
        pressKey(key);
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("/play/key/") + key), before + 1, 20000);
        QVERIFY(viewable(main));
        QCOMPARE(queryWindow(main).geometry, workArea());
        VERIFY_ALIVE(client);
    }
    if (!debugLine.isEmpty())
        QVERIFY2(client.standardError().contains(debugLine), qPrintable(client.standardError()));
    QVERIFY(exitThroughTray(client));
}

void TestPlayerSettings::zoomKeptPerSite()
{
    ClientRun client(m_portal.baseUrl());
    const QString main = play(client);
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    QTRY_VERIFY_WITH_TIMEOUT(count(QStringLiteral("/play/zoom/100")) > 0, 20000);
    VERIFY_ALIVE(client);

    // In twice, by both spellings of the key: the engine's steps 110 % and 125 %.
    QVERIFY(activate(main));
    pressKey(QStringLiteral("ctrl+equal"));
    QTRY_VERIFY2_WITH_TIMEOUT(count(QStringLiteral("/play/zoom/110")) > 0,
                              qPrintable(client.standardError()), 20000);
    pressKey(QStringLiteral("ctrl+plus"));
    QTRY_VERIFY_WITH_TIMEOUT(count(QStringLiteral("/play/zoom/125")) > 0, 20000);
    VERIFY_ALIVE(client);
    // The wheel with Ctrl over the page: one notch out, one in.
    const qint64 at110 = count(QStringLiteral("/play/zoom/110"));
    const qint64 at125 = count(QStringLiteral("/play/zoom/125"));
    const QRect g = queryWindow(main).geometry;
    const QStringList wheel = {QStringLiteral("mousemove"), QString::number(g.center().x()),
                               QString::number(g.center().y()), QStringLiteral("keydown"),
                               QStringLiteral("ctrl")};
    QVERIFY(xdotool(QStringList(wheel) << QStringLiteral("click") << QStringLiteral("5")
                                       << QStringLiteral("keyup") << QStringLiteral("ctrl")));
    QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("/play/zoom/110")), at110 + 1, 20000);
    QVERIFY(xdotool(QStringList(wheel) << QStringLiteral("click") << QStringLiteral("4")
                                       << QStringLiteral("keyup") << QStringLiteral("ctrl")));
    QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("/play/zoom/125")), at125 + 1, 20000);
    VERIFY_ALIVE(client);
    // Kept for the game's site.
    QTRY_VERIFY_WITH_TIMEOUT(client.settingsText().contains("[Zoom]\r\n127.0.0.1=125\r\n"), 20000);
    QVERIFY(exitThroughTray(client));

    // Started again, the game page opens at that zoom: its first report is already 125 %, never
    // 100 % (seen once a later report, one step out, has come).
    const qint64 before = count(QStringLiteral("/play/zoom/125"));
    const qint64 at100 = count(QStringLiteral("/play/zoom/100"));
    const QString again = play(client, true);
    QVERIFY2(!again.isEmpty(), qPrintable(client.standardError()));
    QTRY_VERIFY_WITH_TIMEOUT(count(QStringLiteral("/play/zoom/125")) > before, 20000);
    VERIFY_ALIVE(client);
    QVERIFY(activate(again));
    const qint64 at110Again = count(QStringLiteral("/play/zoom/110"));
    pressKey(QStringLiteral("ctrl+minus"));
    QTRY_VERIFY_WITH_TIMEOUT(count(QStringLiteral("/play/zoom/110")) > at110Again, 20000);
    QCOMPARE(count(QStringLiteral("/play/zoom/100")), at100);
    VERIFY_ALIVE(client);
    // Ctrl+0 goes back to the page's own size.
    pressKey(QStringLiteral("ctrl+0"));
    QTRY_VERIFY_WITH_TIMEOUT(count(QStringLiteral("/play/zoom/100")) > at100, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(client.settingsText().contains("127.0.0.1=100\r\n"), 20000);
    QVERIFY(exitThroughTray(client));
}

void TestPlayerSettings::soundOffKeptAndFollowed()
{
    ClientRun client(m_portal.baseUrl());
    const QString main = play(client);
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    const qint64 pid = client.process().processId();

    // The demo game is heard until the player turns its sound off in the tray.
    QTRY_VERIFY_WITH_TIMEOUT(chime(main) > 1000, 30000);
    VERIFY_ALIVE(client);
    QVERIFY(clickTrayItem(pid, QStringLiteral("muteAction")));
    QTRY_VERIFY_WITH_TIMEOUT(client.settingsText().contains("soundoff=1\r\n"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(chime(main), 0, 20000);
    QCOMPARE(chime(main), 0);
    VERIFY_ALIVE(client);

    // A game window inside the main window starts silent and follows the switch within about a
    // second.
    const QString playPath = m_portal.stats().value(QStringLiteral("lastPlay")).toString();
    QVERIFY(playPath.startsWith(QStringLiteral("/play?")));
    GameChild child(clientEnvironment(client.homePath(), m_portal.baseUrl()));
    const qint64 started = count(QStringLiteral("/play/started"));
    QVERIFY(
        child.start(QStringLiteral("-frameWnd=%1 -gameurl=%2").arg(main, m_portal.url(playPath))));
    QTRY_VERIFY2_WITH_TIMEOUT(count(QStringLiteral("/play/started")) > started,
                              qPrintable(child.report().right(600)), 60000);
    QCOMPARE(chime(main), 0);
    QVERIFY(clickTrayItem(pid, QStringLiteral("muteAction")));
    QTRY_VERIFY_WITH_TIMEOUT(chime(main) > 1000, 20000);
    QVERIFY2(child.running(), qPrintable(child.report()));
    VERIFY_ALIVE(client);
    QVERIFY(clickTrayItem(pid, QStringLiteral("muteAction")));
    QTRY_COMPARE_WITH_TIMEOUT(chime(main), 0, 20000);
    QVERIFY2(child.running(), qPrintable(child.report()));
    VERIFY_ALIVE(client);
    QVERIFY(exitThroughTray(client));
    QTRY_VERIFY_WITH_TIMEOUT(child.endedWithStatusZero(), 20000);

    // Started again it is still silent; the tray item turns the sound back on.
    const QString again = play(client, true);
    QVERIFY2(!again.isEmpty(), qPrintable(client.standardError()));
    QCOMPARE(chime(again), 0);
    VERIFY_ALIVE(client);
    QVERIFY(clickTrayItem(client.process().processId(), QStringLiteral("muteAction")));
    QTRY_VERIFY_WITH_TIMEOUT(client.settingsText().contains("soundoff=0\r\n"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(chime(again) > 1000, 20000);
    VERIFY_ALIVE(client);
    QVERIFY(exitThroughTray(client));
}

void TestPlayerSettings::hiddenPageKeepsCounting()
{
    ClientRun client(m_portal.baseUrl());
    const QString main = play(client);
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    const qint64 pid = client.process().processId();

    // The engine's throttling of hidden pages to a wake-up a minute, after five hidden minutes, is
    // off: the engine hands its features to the processes it starts. Of those only the sound
    // service shows them (renderers forked from the zygote do not), and it starts once the game
    // has sounded: so the game sounds first (a click the page did not take yet brings no chime and
    // is repeated), and the features are read then.
    bool sounded = false;
    for (QDeadlineTimer deadline(30000); !sounded && !deadline.hasExpired();)
        sounded = chime(main) > 1000;
    QVERIFY2(sounded, "the game did not sound");
    QByteArray features;
    QTRY_VERIFY_WITH_TIMEOUT(!(features = engineDisabledFeatures(pid)).isEmpty(), 20000);
    QVERIFY2(features.split(',').contains("IntensiveWakeUpThrottling"), features.constData());

    // Hidden by the boss key, the game's one-second heartbeat goes on.
    QVERIFY(activate(main));
    pressKey(QStringLiteral("F10"));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(main), 20000);
    const qint64 before = count(QStringLiteral("/play/heartbeat"));
    QTRY_VERIFY_WITH_TIMEOUT(count(QStringLiteral("/play/heartbeat")) >= before + 10, 20000);
    QVERIFY(!viewable(main));
    VERIFY_ALIVE(client);
    QVERIFY(clickTrayItem(pid, QStringLiteral("toggleWindowAction")));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(main), 20000);
    VERIFY_ALIVE(client);
    QVERIFY(exitThroughTray(client));
}

CORVALIN_BROWSER_TEST_MAIN(TestPlayerSettings)
#include "tst_playersettings.moc"
