// The game page's own full screen and the game's keys, on the real client started as a player
// starts it, on the portal's trial ground (server 5): what the page reports, what the window
// system shows, and whether the process lives after every step.
#include "browsertest.h"
#include "launcherdriver.h"
#include "mainwnd/titlebar.h"
#include "mainwndtest.h"
#include "namedcontrols.h"
#include "pixels.h"
#include "playerlogin.h"
#include "support/portalprocess.h"
#include "support/processwait.h"
#include "support/testhome.h"
#include "traydriver.h"

#include <QApplication>
#include <QJsonObject>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <csignal>

namespace {

#define VERIFY_ALIVE(player)                                                                       \
    QVERIFY2((player).client.running(),                                                            \
             qPrintable(QStringLiteral("the client ended: ") + (player).client.standardError()))

constexpr int kTrialGround = 5;
// The trial ground's background (game.css).
constexpr QRgb kPageBackground = 0xff0b0907;
// The maximised window's button to the restored one.
const QString kRestore = QStringLiteral("restoreButton");

QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QRect screenRect()
{
    return QGuiApplication::primaryScreen()->geometry();
}

QRect restoredRect()
{
    const QRect work = workArea();
    return {work.x() + (work.width() - 1000) / 2, work.y() + (work.height() - 700) / 2, 1000, 700};
}

QString activeWindow()
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
}

} // namespace

class TestPageFullScreen final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keysReachTheGame_data();
    void keysReachTheGame();
    void pageFullScreen_data();
    void pageFullScreen();
    void fullScreenTogether();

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

    // Logs in, picks the trial ground and waits until its page has said what it can do and
    // shows.
    bool play(Player& player);
    bool pageShows(Player& player);
    QRect shown(Player& player) { return queryWindow(player.main).geometry; }
    bool activate(Player& player)
    {
        return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), player.main}) &&
               QTest::qWaitFor([&] { return activeWindow() == player.main; }, 20000);
    }
    bool clickTitleButton(Player& player, const QString& name)
    {
        return ::clickControl(player.main, name);
    }
    // A click on the page's control `id` where the page reported it, in a page below the strip.
    bool clickControl(Player& player, const QString& id);
    // The exit question of the player's client, if one is on the screen.
    QString question(Player& player)
    {
        return namedWindowsOf(player.pid, QStringLiteral("skinMessageBox"),
                              QStringLiteral("关闭提示"))
            .value(0);
    }
    // How often the page reported `what` (its path after /play/report/arcade/).
    qint64 reports(const QString& what) const
    {
        return m_portal.requestCount(QStringLiteral("/play/report/arcade/") + what);
    }
    // Presses `key` and waits for the page to report `reported` once more.
    bool reachesThePage(const QString& key, const QString& reported)
    {
        const qint64 before = reports(QStringLiteral("key/") + reported);
        pressKey(key);
        return QTest::qWaitFor([&] { return reports(QStringLiteral("key/") + reported) > before; },
                               20000);
    }

    PortalProcess m_portal;
    PortalLayout m_layout;
    std::unique_ptr<TrayHost> m_tray;
};

void TestPageFullScreen::initTestCase()
{
    QVERIFY(m_portal.start());
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    m_layout = *layout;
    m_tray = std::make_unique<TrayHost>();
    QVERIFY(m_tray->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(workArea().height() < screenRect().height(), 20000);
}

void TestPageFullScreen::cleanupTestCase()
{
    m_tray.reset();
}

bool TestPageFullScreen::play(Player& player)
{
    const qint64 asked = reports(QStringLiteral("fullscreen-enabled/true")) +
                         reports(QStringLiteral("fullscreen-enabled/false"));
    if (!player.client.start())
        return false;
    player.main = playThrough(player.client, m_portal, m_layout, kTrialGround);
    player.pid = player.client.process().processId();
    return !player.main.isEmpty() &&
           QTest::qWaitFor([&] { return shown(player) == workArea(); }, 20000) &&
           QTest::qWaitFor(
               [&] {
                   return reports(QStringLiteral("fullscreen-enabled/true")) +
                              reports(QStringLiteral("fullscreen-enabled/false")) >
                          asked;
               },
               30000) &&
           QTest::qWaitFor([&] { return pageShows(player); }, 30000);
}

bool TestPageFullScreen::pageShows(Player& player)
{
    // The page's background at the window's bottom right corner, below its controls: the page
    // has drawn itself (keys before its first picture are the engine's to drop, and no player
    // presses one before seeing the game).
    const QRect g = shown(player);
    const QImage spot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, g.right() - 10, g.bottom() - 10, 1, 1)
                            .toImage();
    return !spot.isNull() && channelDifference(spot.pixel(0, 0), kPageBackground) < 8;
}

bool TestPageFullScreen::clickControl(Player& player, const QString& id)
{
    // "layout/<id>/<x>,<y>,<width>,<height>"; the trial ground's grid does not move with the
    // window's size, so every report of it says the same.
    const QString prefix = QStringLiteral("/play/report/arcade/layout/%1/").arg(id);
    const QJsonObject paths = m_portal.stats().value(QStringLiteral("paths")).toObject();
    QRect control;
    for (auto it = paths.begin(); it != paths.end(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const QStringList n = it.key().mid(prefix.size()).split(u',');
        const QRect r =
            n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) : QRect();
        if (r.isEmpty() || (!control.isNull() && r != control))
            return false;
        control = r;
    }
    if (control.isNull())
        return false;
    clickAt(player.main, control.center() + QPoint(0, TitleBar::kHeight));
    return true;
}

void TestPageFullScreen::keysReachTheGame_data()
{
    QTest::addColumn<QString>("key");      // xdotool's name
    QTest::addColumn<QString>("reported"); // the page's KeyboardEvent.key, as its report's path
    QTest::newRow("space") << QStringLiteral("space") << QStringLiteral(" ");
    QTest::newRow("arrow up") << QStringLiteral("Up") << QStringLiteral("ArrowUp");
}

void TestPageFullScreen::keysReachTheGame()
{
    QFETCH(QString, key);
    QFETCH(QString, reported);
    Player player(m_portal.baseUrl());
    QVERIFY2(play(player), qPrintable(player.client.standardError()));
    VERIFY_ALIVE(player);

    // The freshly opened window is the active one: its first key is the game's, no click first.
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), player.main, 20000);
    QVERIFY(reachesThePage(key, reported));
    QVERIFY(reachesThePage(QStringLiteral("Return"), QStringLiteral("Enter")));
    QVERIFY(question(player).isEmpty());
    VERIFY_ALIVE(player);

    // Back from the declined exit question.
    sendCloseRequest(player.main.toULongLong());
    QString box;
    QTRY_VERIFY_WITH_TIMEOUT(!(box = question(player)).isEmpty(), 20000);
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box,
                     QStringLiteral("key"), QStringLiteral("Escape")}));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(box), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), player.main, 20000);
    QVERIFY(reachesThePage(key, reported));
    QVERIFY(question(player).isEmpty());
    VERIFY_ALIVE(player);

    // Back from the boss key through the tray.
    pressKey(QStringLiteral("F10"));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(player.main), 20000);
    VERIFY_ALIVE(player);
    const QString icon = trayIconOf(player.pid);
    QVERIFY(!icon.isEmpty());
    const QPoint iconAt = queryWindow(icon).geometry.center();
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(iconAt.x()),
                     QString::number(iconAt.y()), QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(player.main), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), player.main, 20000);
    QVERIFY(reachesThePage(key, reported));
    VERIFY_ALIVE(player);

    // After a title button's click (restore), and back after the taskbar's restore of the
    // minimised window.
    QVERIFY(clickTitleButton(player, kRestore));
    QTRY_COMPARE_WITH_TIMEOUT(shown(player), restoredRect(), 20000);
    QVERIFY(reachesThePage(key, reported));
    QVERIFY(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), player.main}));
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(player.main).wmState, QStringLiteral("Iconic"), 20000);
    QVERIFY(activate(player));
    QTRY_COMPARE_WITH_TIMEOUT(shown(player), restoredRect(), 20000);
    QVERIFY(reachesThePage(key, reported));
    QVERIFY(question(player).isEmpty());
    VERIFY_ALIVE(player);

    ::kill(pid_t(player.pid), SIGTERM);
    QVERIFY(hasEnded(player.client.process(), 30000));
}

void TestPageFullScreen::pageFullScreen_data()
{
    QTest::addColumn<bool>("restored");
    QTest::newRow("from the maximised window") << false;
    QTest::newRow("from the restored window") << true;
}

void TestPageFullScreen::pageFullScreen()
{
    QFETCH(bool, restored);
    Player player(m_portal.baseUrl());
    const qint64 refused = reports(QStringLiteral("fullscreen-enabled/false"));
    QVERIFY2(play(player), qPrintable(player.client.standardError()));
    QCOMPARE(reports(QStringLiteral("fullscreen-enabled/false")), refused);
    QVERIFY(activate(player));
    QRect before = workArea();
    if (restored) {
        QVERIFY(clickTitleButton(player, kRestore));
        before = restoredRect();
        QTRY_COMPARE_WITH_TIMEOUT(shown(player), before, 20000);
    }
    VERIFY_ALIVE(player);

    // The page's button (a click, or its key F), then each way out: Escape, the page's own
    // exitFullscreen (X), and F11.
    const struct
    {
        bool click;
        const char* leave;
    } rounds[] = {{true, "Escape"}, {false, "x"}, {false, "F11"}, {true, "x"}};
    for (const auto& round : rounds) {
        const qint64 granted = reports(QStringLiteral("fullscreen/granted"));
        const qint64 on = reports(QStringLiteral("fullscreen/on"));
        const qint64 off = reports(QStringLiteral("fullscreen/off"));
        if (round.click)
            QVERIFY(clickControl(player, QStringLiteral("fullscreen")));
        else
            pressKey(QStringLiteral("f"));
        QTRY_COMPARE_WITH_TIMEOUT(reports(QStringLiteral("fullscreen/on")), on + 1, 20000);
        QCOMPARE(reports(QStringLiteral("fullscreen/granted")), granted + 1);
        QTRY_COMPARE_WITH_TIMEOUT(shown(player), screenRect(), 20000);
        VERIFY_ALIVE(player);

        pressKey(QString::fromLatin1(round.leave));
        QTRY_COMPARE_WITH_TIMEOUT(reports(QStringLiteral("fullscreen/off")), off + 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(shown(player), before, 20000);
        VERIFY_ALIVE(player);
    }
    QCOMPARE(reports(QStringLiteral("fullscreen/error")), 0);

    // The window manager's close, accepted: the client ends with 0.
    sendCloseRequest(player.main.toULongLong());
    QString box;
    QTRY_VERIFY_WITH_TIMEOUT(!(box = question(player)).isEmpty(), 20000);
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box,
                     QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY(hasEnded(player.client.process(), 30000));
    QCOMPARE(player.client.process().exitCode(), 0);
}

void TestPageFullScreen::fullScreenTogether()
{
    Player player(m_portal.baseUrl());
    QVERIFY2(play(player), qPrintable(player.client.standardError()));
    QVERIFY(activate(player));
    const auto pageOn = [&] {
        const qint64 on = reports(QStringLiteral("fullscreen/on"));
        pressKey(QStringLiteral("f"));
        return QTest::qWaitFor([&] { return reports(QStringLiteral("fullscreen/on")) > on; },
                               20000) &&
               QTest::qWaitFor([&] { return shown(player) == screenRect(); }, 20000);
    };
    const auto offReports = [&] {
        return reports(QStringLiteral("fullscreen/off"));
    };

    // F11's own full screen keeps its rule: Escape is the game's, the window stays.
    pressKey(QStringLiteral("F11"));
    QTRY_COMPARE_WITH_TIMEOUT(shown(player), screenRect(), 20000);
    QVERIFY(reachesThePage(QStringLiteral("Escape"), QStringLiteral("Escape")));
    QCOMPARE(shown(player), screenRect());
    VERIFY_ALIVE(player);

    // The page's full screen inside it: Escape ends the page's, F11's stays.
    const qint64 escapes = reports(QStringLiteral("key/Escape"));
    qint64 off = offReports();
    QVERIFY(pageOn());
    pressKey(QStringLiteral("Escape"));
    QTRY_COMPARE_WITH_TIMEOUT(offReports(), off + 1, 20000);
    // Escape is the game's again, and F11's full screen still there.
    QVERIFY(reachesThePage(QStringLiteral("Escape"), QStringLiteral("Escape")));
    QCOMPARE(reports(QStringLiteral("key/Escape")), escapes + 1);
    QCOMPARE(shown(player), screenRect());
    VERIFY_ALIVE(player);
    // F11 ends both.
    off = offReports();
    QVERIFY(pageOn());
    pressKey(QStringLiteral("F11"));
    QTRY_COMPARE_WITH_TIMEOUT(offReports(), off + 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(shown(player), workArea(), 20000);
    VERIFY_ALIVE(player);

    // Behind the boss key, and while another window is active, the page stays full screen.
    off = offReports();
    QVERIFY(pageOn());
    pressKey(QStringLiteral("F10"));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(player.main), 20000);
    VERIFY_ALIVE(player);
    const QString icon = trayIconOf(player.pid);
    QVERIFY(!icon.isEmpty());
    const QPoint iconAt = queryWindow(icon).geometry.center();
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(iconAt.x()),
                     QString::number(iconAt.y()), QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(player.main), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), player.main, 20000);
    QCOMPARE(shown(player), screenRect());
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.setGeometry(200, 200, 300, 200);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                     QString::number(other.winId())}));
    QTRY_VERIFY_WITH_TIMEOUT(other.isActiveWindow(), 20000);
    QVERIFY(activate(player));
    QCOMPARE(shown(player), screenRect());
    // Escape, which must act, ends it: nothing before it did.
    pressKey(QStringLiteral("Escape"));
    QTRY_COMPARE_WITH_TIMEOUT(offReports(), off + 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(shown(player), workArea(), 20000);
    other.hide();
    VERIFY_ALIVE(player);

    // Minimised and back from the taskbar: still over the whole screen.
    off = offReports();
    QVERIFY(pageOn());
    QVERIFY(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), player.main}));
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(player.main).wmState, QStringLiteral("Iconic"), 20000);
    VERIFY_ALIVE(player);
    QVERIFY(activate(player));
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(player.main).wmState, QStringLiteral("Normal"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(shown(player), screenRect(), 20000);
    QCOMPARE(offReports(), off);
    // A reload takes the page's full screen along: the window is back as it was.
    const qint64 loaded = reports(QStringLiteral("fullscreen-enabled/true"));
    pressKey(QStringLiteral("F5"));
    QTRY_COMPARE_WITH_TIMEOUT(reports(QStringLiteral("fullscreen-enabled/true")), loaded + 1,
                              30000);
    QTRY_COMPARE_WITH_TIMEOUT(shown(player), workArea(), 20000);
    VERIFY_ALIVE(player);

    // The window manager's close leaves it, declined or not.
    off = offReports();
    QVERIFY(pageOn());
    sendCloseRequest(player.main.toULongLong());
    QString box;
    QTRY_VERIFY_WITH_TIMEOUT(!(box = question(player)).isEmpty(), 20000);
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box,
                     QStringLiteral("key"), QStringLiteral("Escape")}));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(box), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(offReports(), off + 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(shown(player), workArea(), 20000);
    VERIFY_ALIVE(player);
    sendCloseRequest(player.main.toULongLong());
    QTRY_VERIFY_WITH_TIMEOUT(!(box = question(player)).isEmpty(), 20000);
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box,
                     QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY(hasEnded(player.client.process(), 30000));
    QCOMPARE(player.client.process().exitCode(), 0);
}

CORVALIN_BROWSER_TEST_MAIN(TestPageFullScreen)
#include "tst_pagefullscreen.moc"
