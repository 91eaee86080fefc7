#include "browsertest.h"
#include "launcherdriver.h"
#include "mainwndtest.h"
#include "namedcontrols.h"
#include "notificationservice.h"
#include "platform/x11/windowmessages.h"
#include "playerlogin.h"
#include "skin/pictures.h"
#include "support/portalprocess.h"
#include "support/processwait.h"
#include "support/replywait.h"
#include "support/testhome.h"
#include "traydriver.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <csignal>

// Every control a player has in the main window, on the real client started as a player starts
// it: the title buttons, the tray icon and its menu, the keys in each presentation, the questions.
// After each step the test looks at what a player would see and at whether the process lives.

namespace {

#define VERIFY_ALIVE(player)                                                                       \
    QVERIFY2((player).client.running(),                                                            \
             qPrintable(QStringLiteral("the client ended: ") + (player).client.standardError()))

// The title buttons by name: the maximised window shows the restore button where the restored
// one shows the maximise button.
const QString kClose = QStringLiteral("closeButton");
const QString kRestore = QStringLiteral("restoreButton");
const QString kMaximize = QStringLiteral("maximizeButton");
const QString kMinimize = QStringLiteral("minimizeButton");
const QString kFullScreen = QStringLiteral("fullScreenButton");
const QString kBossKey = QStringLiteral("bossKeyButton");
const QString kClearCache = QStringLiteral("clearCacheButton");
const QString kRefresh = QStringLiteral("refreshButton");
const QString kServer = QStringLiteral("serverButton");
const QString kOverlay = QStringLiteral("busyOverlay");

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

// A window of another program (this test's) that counts the F10 presses it receives.
class KeyRecorder final : public QWidget
{
public:
    int f10 = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_F10)
            ++f10;
        QWidget::keyPressEvent(event);
    }
};

// Files that make a cache cleaning take a while: `folders` folders of 1000 small files.
bool fillCache(const QString& cacheFolder, int folders)
{
    for (int d = 0; d < folders; ++d) {
        const QString folder = cacheFolder + QStringLiteral("/filler%1").arg(d);
        if (!QDir().mkpath(folder))
            return false;
        for (int f = 0; f < 1000; ++f) {
            QFile file(folder + QStringLiteral("/%1").arg(f));
            if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
                return false;
        }
    }
    return true;
}

bool anyFillerLeft(const QString& cacheFolder)
{
    return !QDir(cacheFolder)
                .entryList({QStringLiteral("filler*")}, QDir::Dirs | QDir::NoDotAndDotDot)
                .isEmpty();
}

// A desktop's StatusNotifier watcher, and its host, on a session bus of the test's own: tray icons
// register with it and are then driven through their D-Bus interface, as a panel drives them.
class StatusNotifierWatcher final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        m_items << service;
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString& service) { Q_UNUSED(service); }

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

} // namespace

class TestPlayerControls final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void titleButtons();
    void trayAndBossKey();
    void stripAndMinimise();
    void keysInEachPresentation_data();
    void keysInEachPresentation();
    void unansweringGameWindowAndBusyOverlay();
    void statusNotifierTray();
    void noTrayBossKeyMinimises();

private:
    // One client run logged in through the portal, its main window on the screen.
    struct Player
    {
        explicit Player(const QString& portalUrl)
            : client(portalUrl)
        {}
        ClientRun client;
        QString main;
        qint64 pid = 0;
    };

    bool play(Player& player);
    // Clicks the main window's button `name` once it is on the screen.
    bool click(Player& player, const QString& name);
    XWindowState mainState(Player& player) { return queryWindow(player.main); }
    // Waits for the question titled `title` of the player's client.
    QString question(Player& player, const QString& title);
    bool answer(const QString& box, const QString& key);
    bool clickTray(Player& player, int button);
    // The window manager makes the main window the active one, as a taskbar click does.
    bool activate(Player& player);
    // Opens the tray menu and clicks its item `index` (0 to 2).
    bool trayItem(Player& player, int index, QRect* menuGeometry = nullptr);
    qint64 keyCount(const QString& key) const
    {
        return m_portal.requestCount(QStringLiteral("/play/key/") + key);
    }

    PortalProcess m_portal;
    PortalLayout m_layout;
    std::unique_ptr<TrayHost> m_tray;
};

void TestPlayerControls::initTestCase()
{
    QVERIFY(m_portal.start());
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    m_layout = *layout;
    m_tray = std::make_unique<TrayHost>();
    QVERIFY(m_tray->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(workArea().height() < screenRect().height(), 20000);
}

void TestPlayerControls::cleanupTestCase()
{
    m_tray.reset();
}

bool TestPlayerControls::play(Player& player)
{
    const qint64 played = m_portal.requestCount(QStringLiteral("/play"));
    if (!player.client.start())
        return false;
    player.main = playThrough(player.client, m_portal, m_layout);
    player.pid = player.client.process().processId();
    // The game page asked for too: a later count of its requests starts from this one.
    return !player.main.isEmpty() &&
           QTest::qWaitFor([&] { return mainState(player).geometry == workArea(); }, 20000) &&
           QTest::qWaitFor([&] { return m_portal.requestCount(QStringLiteral("/play")) > played; },
                           30000);
}

bool TestPlayerControls::click(Player& player, const QString& name)
{
    return clickControl(player.main, name);
}

QString TestPlayerControls::question(Player& player, const QString& title)
{
    return waitForNamedWindow(player.pid, QStringLiteral("skinMessageBox"), title);
}

bool TestPlayerControls::answer(const QString& box, const QString& key)
{
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box,
                    QStringLiteral("key"), key});
}

bool TestPlayerControls::activate(Player& player)
{
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), player.main}) &&
           QTest::qWaitFor([&] { return activeWindow() == player.main; }, 20000);
}

bool TestPlayerControls::clickTray(Player& player, int button)
{
    const QString icon = trayIconOf(player.pid);
    if (icon.isEmpty())
        return false;
    const QRect g = queryWindow(icon).geometry;
    return xdotool({QStringLiteral("mousemove"), QString::number(g.center().x()),
                    QString::number(g.center().y()), QStringLiteral("click"),
                    QString::number(button)});
}

bool TestPlayerControls::trayItem(Player& player, int index, QRect* menuGeometry)
{
    static const QString items[] = {QStringLiteral("toggleWindowAction"),
                                    QStringLiteral("clearCacheAction"),
                                    QStringLiteral("exitAction")};
    return clickTrayItem(player.pid, items[index], menuGeometry);
}

void TestPlayerControls::titleButtons()
{
    Player player(m_portal.baseUrl());
    QVERIFY2(play(player), qPrintable(player.client.standardError()));
    VERIFY_ALIVE(player);

    // Refresh: the portal serves the game page again.
    const qint64 played = m_portal.requestCount(QStringLiteral("/play"));
    QVERIFY(click(player, kRefresh));
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(QStringLiteral("/play")), played + 1, 30000);
    QCOMPARE(mainState(player).geometry, workArea());
    VERIFY_ALIVE(player);

    // Restore, then maximise with the button that takes the restore button's place.
    QVERIFY(click(player, kRestore));
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, restoredRect(), 20000);
    VERIFY_ALIVE(player);
    QVERIFY(click(player, kMaximize));
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, workArea(), 20000);
    VERIFY_ALIVE(player);

    // Minimise; the taskbar brings it back over the work area.
    QVERIFY(click(player, kMinimize));
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).wmState, QStringLiteral("Iconic"), 20000);
    VERIFY_ALIVE(player);
    QVERIFY(xdotool({QStringLiteral("windowactivate"), player.main}));
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).wmState, QStringLiteral("Normal"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, workArea(), 20000);
    VERIFY_ALIVE(player);

    // Full screen, and F11 back.
    QVERIFY(click(player, kFullScreen));
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, screenRect(), 20000);
    VERIFY_ALIVE(player);
    pressKey(QStringLiteral("F11"));
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, workArea(), 20000);
    VERIFY_ALIVE(player);

    // The boss key hides the window and the client goes on; the tray icon brings it back.
    QVERIFY(click(player, kBossKey));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(player.main), 20000);
    VERIFY_ALIVE(player);
    QVERIFY(clickTray(player, 1));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(player.main), 20000);
    QCOMPARE(mainState(player).geometry, workArea());
    VERIFY_ALIVE(player);

    // Clear cache: the overlay covers the window while the cleaning runs, then goes.
    // A fast cleaning shows the overlay only for a moment: the window manager's taking it onto the
    // screen is recorded, so that it is seen however soon it goes.
    QVERIFY(fillCache(player.client.dataFolder() + QStringLiteral("webengine/cache"), 20));
    ShownWindows shown;
    QVERIFY(click(player, kClearCache));
    QString overlay;
    QTRY_VERIFY_WITH_TIMEOUT(!(overlay = shown.named(player.pid, kOverlay).value(0)).isEmpty(),
                             20000);
    // It covered the main window: its size as it published it.
    QCOMPARE(publishedControls(overlay).value(0).rect.size(), workArea().size());
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(overlay), 30000);
    QVERIFY(viewable(player.main));
    VERIFY_ALIVE(player);

    // Server: declined with Escape, nothing changes.
    QVERIFY(click(player, kServer));
    QString box = question(player, QStringLiteral("选服"));
    QVERIFY(!box.isEmpty());
    QVERIFY(answer(box, QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(box), 20000);
    QCOMPARE(mainState(player).geometry, workArea());
    VERIFY_ALIVE(player);

    // Close: declined with the Cancel button, nothing changes; accepted, the client ends with 0.
    QVERIFY(click(player, kClose));
    box = question(player, QStringLiteral("关闭提示"));
    QVERIFY(!box.isEmpty());
    QVERIFY(clickControl(box, QStringLiteral("cancelButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(box), 20000);
    QVERIFY(viewable(player.main));
    VERIFY_ALIVE(player);
    QVERIFY(click(player, kClose));
    box = question(player, QStringLiteral("关闭提示"));
    QVERIFY(!box.isEmpty());
    QVERIFY(answer(box, QStringLiteral("Return")));
    QVERIFY(hasEnded(player.client.process(), 30000));
    QCOMPARE(player.client.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.client.process().exitCode(), 0);
}

void TestPlayerControls::trayAndBossKey()
{
    Player player(m_portal.baseUrl());
    QVERIFY2(play(player), qPrintable(player.client.standardError()));
    QString icon;
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = trayIconOf(player.pid)).isEmpty(), 20000);

    // A left click on the icon of a shown window keeps it as it is, in front.
    QVERIFY(clickTray(player, 1));
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), player.main, 20000);
    QCOMPARE(mainState(player).geometry, workArea());
    VERIFY_ALIVE(player);

    // The menu opens 130 pixels left of the pointer; its first item hides and shows.
    QRect menu;
    QVERIFY(trayItem(player, 0, &menu));
    const QRect iconRect = queryWindow(icon).geometry;
    QCOMPARE(menu.left(), iconRect.center().x() - 130);
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(player.main), 20000);
    VERIFY_ALIVE(player);
    QVERIFY(trayItem(player, 0));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(player.main), 20000);
    QCOMPARE(mainState(player).geometry, workArea());
    VERIFY_ALIVE(player);

    // F10 hides; hidden, the client leaves F10 to the program that has the focus.
    QVERIFY(activate(player));
    pressKey(QStringLiteral("F10"));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(player.main), 20000);
    VERIFY_ALIVE(player);
    KeyRecorder other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.resize(300, 200);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other, 20000));
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                     QString::number(other.winId())}));
    QVERIFY(QTest::qWaitForWindowActive(&other, 20000));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F10")}));
    QTRY_COMPARE_WITH_TIMEOUT(other.f10, 1, 20000);
    QVERIFY(!viewable(player.main));
    VERIFY_ALIVE(player);

    // The tray icon brings it back in front, and F10 is the client's again.
    QVERIFY(clickTray(player, 1));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(player.main), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), player.main, 20000);
    QCOMPARE(mainState(player).geometry, workArea());
    pressKey(QStringLiteral("F10"));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(player.main), 20000);
    QCOMPARE(other.f10, 1);
    QCOMPARE(keyCount(QStringLiteral("F10")), 0);
    VERIFY_ALIVE(player);
    QVERIFY(trayItem(player, 0));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(player.main), 20000);
    VERIFY_ALIVE(player);

    // The second item cleans the cache. (How long the overlay stays depends on the machine's
    // speed, so its showing is checked with a cleaning long enough, in
    // unansweringGameWindowAndBusyOverlay.)
    const QString cache = player.client.dataFolder() + QStringLiteral("webengine/cache");
    QVERIFY(fillCache(cache, 20));
    QVERIFY(trayItem(player, 1));
    QTRY_VERIFY_WITH_TIMEOUT(!anyFillerLeft(cache), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(namedWindowsOf(player.pid, kOverlay).isEmpty(), 30000);
    VERIFY_ALIVE(player);

    // The third asks before leaving: declined, nothing changes; accepted, the client ends with 0
    // and its icon is gone.
    QVERIFY(trayItem(player, 2));
    QString box = question(player, QStringLiteral("关闭提示"));
    QVERIFY(!box.isEmpty());
    QVERIFY(answer(box, QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(box), 20000);
    QVERIFY(viewable(player.main));
    QVERIFY(viewable(icon));
    VERIFY_ALIVE(player);
    QVERIFY(trayItem(player, 2));
    box = question(player, QStringLiteral("关闭提示"));
    QVERIFY(!box.isEmpty());
    QVERIFY(answer(box, QStringLiteral("Return")));
    QVERIFY(hasEnded(player.client.process(), 30000));
    QCOMPARE(player.client.process().exitCode(), 0);
    QVERIFY(!viewable(icon));
}

void TestPlayerControls::stripAndMinimise()
{
    Player player(m_portal.baseUrl());
    QVERIFY2(play(player), qPrintable(player.client.standardError()));

    // The strip shows the title pictures: the left piece from the window's left edge.
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(WId(player.main.toULongLong()), 0, 0, 203, 30)
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    const QImage left = loadPicture(Pictures::TitleLeft);
    QVERIFY(!left.isNull() && shot.size() == left.size());
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb want = left.pixel(x, y);
            if (qAlpha(want) == 255)
                QCOMPARE(shot.pixel(x, y) & 0xffffff, want & 0xffffff);
        }
    }

    // Dragging the strip moves the restored window only; a double-click switches between the
    // two presentations.
    const QPoint delta(150, 120);
    const auto drag = [&](QPoint windowPoint) {
        const QPoint from = mainState(player).geometry.topLeft() + windowPoint;
        return dragPointer(from, from + delta);
    };
    const auto doubleClick = [&](QPoint windowPoint) {
        const QPoint at = mainState(player).geometry.topLeft() + windowPoint;
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()),
                        QString::number(at.y()), QStringLiteral("click"),
                        QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
    };
    QVERIFY(drag(QPoint(400, 15)));
    QCOMPARE(mainState(player).geometry, workArea());
    VERIFY_ALIVE(player);
    QVERIFY(doubleClick(QPoint(400, 15)));
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, restoredRect(), 20000);
    VERIFY_ALIVE(player);
    QVERIFY(drag(QPoint(300, 15)));
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, restoredRect().translated(delta), 20000);
    VERIFY_ALIVE(player);
    QVERIFY(doubleClick(QPoint(300, 15)));
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, workArea(), 20000);
    VERIFY_ALIVE(player);

    // Minimised with the button and brought back from the taskbar, F10 first applies the
    // presentation again and keeps the window in front; then it hides as always.
    QVERIFY(click(player, kMinimize));
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).wmState, QStringLiteral("Iconic"), 20000);
    QVERIFY(activate(player));
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, workArea(), 20000);
    const qint64 played = m_portal.requestCount(QStringLiteral("/play"));
    pressKey(QStringLiteral("F10"));
    // Followed by a key that must act: once the page has reloaded, F10 has been handled.
    pressKey(QStringLiteral("F5"));
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(QStringLiteral("/play")), played + 1, 30000);
    QVERIFY(viewable(player.main));
    QCOMPARE(activeWindow(), player.main);
    QCOMPARE(mainState(player).geometry, workArea());
    VERIFY_ALIVE(player);
    pressKey(QStringLiteral("F10"));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(player.main), 20000);
    VERIFY_ALIVE(player);
    QVERIFY(clickTray(player, 1));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(player.main), 20000);
    VERIFY_ALIVE(player);

    ::kill(pid_t(player.pid), SIGTERM);
    QVERIFY(hasEnded(player.client.process(), 30000));
}

void TestPlayerControls::keysInEachPresentation_data()
{
    QTest::addColumn<QString>("presentation");
    QTest::newRow("maximised") << QStringLiteral("maximised");
    QTest::newRow("restored") << QStringLiteral("restored");
    QTest::newRow("full screen") << QStringLiteral("full screen");
}

void TestPlayerControls::keysInEachPresentation()
{
    QFETCH(QString, presentation);
    Player player(m_portal.baseUrl());
    QVERIFY2(play(player), qPrintable(player.client.standardError()));

    QRect shown = workArea();
    if (presentation == QLatin1String("restored")) {
        QVERIFY(click(player, kRestore));
        shown = restoredRect();
    } else if (presentation == QLatin1String("full screen")) {
        QVERIFY(click(player, kFullScreen));
        shown = screenRect();
    }
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, shown, 20000);
    QVERIFY(activate(player));
    // The page has the keyboard focus, as after the player's click into the game.
    clickAt(player.main, QPoint(shown.width() / 2, shown.height() / 2));
    VERIFY_ALIVE(player);

    // Escape and Enter reach the game and change nothing, full screen included.
    const qint64 escapes = keyCount(QStringLiteral("Escape"));
    const qint64 enters = keyCount(QStringLiteral("Enter"));
    pressKey(QStringLiteral("Escape"));
    pressKey(QStringLiteral("Return"));
    QTRY_COMPARE_WITH_TIMEOUT(keyCount(QStringLiteral("Escape")), escapes + 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(keyCount(QStringLiteral("Enter")), enters + 1, 20000);
    QCOMPARE(mainState(player).geometry, shown);
    VERIFY_ALIVE(player);

    // F5 reloads the game page and stays the client's.
    const qint64 played = m_portal.requestCount(QStringLiteral("/play"));
    pressKey(QStringLiteral("F5"));
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(QStringLiteral("/play")), played + 1, 30000);
    QCOMPARE(mainState(player).geometry, shown);
    VERIFY_ALIVE(player);

    // The window manager's close asks; declined, full screen is left, anything else stays.
    sendCloseRequest(player.main.toULongLong());
    QString box = question(player, QStringLiteral("关闭提示"));
    QVERIFY(!box.isEmpty());
    QVERIFY(answer(box, QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(box), 20000);
    if (presentation == QLatin1String("full screen"))
        shown = workArea();
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, shown, 20000);
    VERIFY_ALIVE(player);

    // F10 hides; the tray brings the window back as it was.
    QVERIFY(activate(player));
    pressKey(QStringLiteral("F10"));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(player.main), 20000);
    VERIFY_ALIVE(player);
    QVERIFY(clickTray(player, 1));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(player.main), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), player.main, 20000);
    QCOMPARE(mainState(player).geometry, shown);
    VERIFY_ALIVE(player);

    // F11 covers the screen, F11 again gives the work area, whatever came before.
    pressKey(QStringLiteral("F11"));
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, screenRect(), 20000);
    pressKey(QStringLiteral("F11"));
    QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, workArea(), 20000);
    VERIFY_ALIVE(player);
    // The page never saw the client's keys.
    for (const char* key : {"F5", "F10", "F11"})
        QCOMPARE(keyCount(QString::fromLatin1(key)), 0);

    // The window manager's close, accepted: the client ends with 0.
    sendCloseRequest(player.main.toULongLong());
    box = question(player, QStringLiteral("关闭提示"));
    QVERIFY(!box.isEmpty());
    QVERIFY(answer(box, QStringLiteral("Return")));
    QVERIFY(hasEnded(player.client.process(), 30000));
    QCOMPARE(player.client.process().exitCode(), 0);
}

void TestPlayerControls::unansweringGameWindowAndBusyOverlay()
{
    qputenv("QT_LOGGING_RULES", "corvalin.debug=true");
    Player player(m_portal.baseUrl());
    const bool played = play(player);
    qunsetenv("QT_LOGGING_RULES");
    QVERIFY2(played, qPrintable(player.client.standardError()));

    // The busy overlay reacts to no input while a (long) cleaning runs.
    const QString cache = player.client.dataFolder() + QStringLiteral("webengine/cache");
    QVERIFY(fillCache(cache, 40));
    QVERIFY(click(player, kClearCache));
    QString overlay;
    QVERIFY(!(overlay = waitForNamedWindow(player.pid, kOverlay)).isEmpty());
    QCOMPARE(queryWindow(overlay).geometry, workArea());
    pressKey(QStringLiteral("Escape"));
    sendCloseRequest(overlay.toULongLong());
    // A close request to the main window must act (it asks): once it has, the client has handled
    // the key and the overlay's close request, which came before it.
    sendCloseRequest(player.main.toULongLong());
    const QString asked = question(player, QStringLiteral("关闭提示"));
    QVERIFY(!asked.isEmpty());
    QVERIFY(viewable(overlay));
    QVERIFY2(anyFillerLeft(cache), "the cleaning ended before the overlay was tried");
    QVERIFY(answer(asked, QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(!anyFillerLeft(cache) && !viewable(overlay), 60000);
    QVERIFY(viewable(player.main));
    VERIFY_ALIVE(player);

    // A window of another program registers with the frame as its game window and never
    // answers: the frame goes on at once, and forgets it when its first message times out.
    Platform::XConnection x;
    QVERIFY(x.isValid());
    const auto frame = Platform::WindowId(player.main.toULongLong());
    const xcb_window_t child = xcb_generate_id(x.get());
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, child, frame, 0, 30, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    Platform::syncConnection(x.get());
    Platform::WindowMessages messages;
    QVERIFY(messages.isValid());
    QCOMPARE(waitForReply(messages.send(frame, 3025, child, 0)).status,
             Platform::WindowMessages::Status::Answered);

    QElapsedTimer layouts;
    layouts.start();
    for (int i = 0; i < 2; ++i) {
        QVERIFY(click(player, kRestore));
        QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, restoredRect(), 30000);
        QVERIFY(click(player, kMaximize));
        QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, workArea(), 30000);
    }
    const qint64 elapsed = layouts.elapsed();
    VERIFY_ALIVE(player);
    QVERIFY2(elapsed < Platform::WindowMessages::kSendTimeoutMs + 4000,
             qPrintable(QStringLiteral("four layouts took %1 ms").arg(elapsed)));
    const QString forgotten = QStringLiteral("game window %1 did not answer").arg(child);

    // The exit does not wait for it again.
    QVERIFY(click(player, kClose));
    const QString box = question(player, QStringLiteral("关闭提示"));
    QVERIFY(!box.isEmpty());
    QVERIFY(answer(box, QStringLiteral("Return")));
    QVERIFY(hasEnded(player.client.process(), 30000));
    QCOMPARE(player.client.process().exitCode(), 0);
    QCOMPARE(player.client.standardError().count(forgotten), 1);
    xcb_destroy_window(x.get(), child);
    Platform::syncConnection(x.get());
}

void TestPlayerControls::statusNotifierTray()
{
    // Only the StatusNotifier path: no XEmbed tray on the display.
    m_tray.reset();
    QTRY_COMPARE_WITH_TIMEOUT(workArea(), screenRect(), 20000);
    TestSessionBus bus;
    QVERIFY(!bus.address().isEmpty());
    QDBusConnection connection = bus.connection();
    QVERIFY(connection.isConnected());
    StatusNotifierWatcher watcher;
    QVERIFY(connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                      QDBusConnection::ExportAllSlots |
                                          QDBusConnection::ExportAllSignals |
                                          QDBusConnection::ExportAllProperties));
    QVERIFY(connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    Player player(m_portal.baseUrl());
    const bool played = play(player);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY2(played, qPrintable(player.client.standardError()));

    // The client's item registers; the panel talks to it.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.items().size(), 1, 20000);
    const QString item = watcher.items().first();
    const auto call = [&](const char* method, QPoint at) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            item, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.kde.StatusNotifierItem"), QString::fromLatin1(method));
        message << at.x() << at.y();
        const QDBusMessage reply = connection.call(message, QDBus::Block, 10000);
        return reply.type() == QDBusMessage::ReplyMessage;
    };
    VERIFY_ALIVE(player);

    // Activate brings the hidden window back, in front.
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), player.main}));
    pressKey(QStringLiteral("F10"));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(player.main), 20000);
    VERIFY_ALIVE(player);
    QVERIFY(call("Activate", QPoint(1800, 10)));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(player.main), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), player.main, 20000);
    QCOMPARE(mainState(player).geometry, workArea());
    VERIFY_ALIVE(player);

    // The context menu opens 130 pixels left of the pointer, with the client's items.
    const QPoint pointer(1500, 300);
    const auto openMenu = [&]() -> QString {
        const QStringList before = viewableWindowsOf(player.pid);
        xdotool({QStringLiteral("mousemove"), QString::number(pointer.x()),
                 QString::number(pointer.y())});
        if (!call("ContextMenu", pointer))
            return {};
        return newWindowOf(player.pid, before);
    };
    const auto clickItem = [&](const QString& menu, int index) {
        static const QString items[] = {QStringLiteral("toggleWindowAction"),
                                        QStringLiteral("clearCacheAction"),
                                        QStringLiteral("exitAction")};
        return clickMenuItem(menu, items[index]);
    };
    QString menu = openMenu();
    QVERIFY(!menu.isEmpty());
    QCOMPARE(queryWindow(menu).geometry.topLeft(), QPoint(pointer.x() - 130, pointer.y()));
    QVERIFY(clickItem(menu, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(player.main), 20000);
    VERIFY_ALIVE(player);
    menu = openMenu();
    QVERIFY(!menu.isEmpty());
    QVERIFY(clickItem(menu, 0));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(player.main), 20000);
    VERIFY_ALIVE(player);

    // The exit item asks; accepted, the client ends with 0.
    menu = openMenu();
    QVERIFY(!menu.isEmpty());
    QVERIFY(clickItem(menu, 2));
    const QString box = question(player, QStringLiteral("关闭提示"));
    QVERIFY(!box.isEmpty());
    QVERIFY(answer(box, QStringLiteral("Return")));
    QVERIFY(hasEnded(player.client.process(), 30000));
    QCOMPARE(player.client.process().exitCode(), 0);

    m_tray = std::make_unique<TrayHost>();
    QTRY_VERIFY_WITH_TIMEOUT(workArea().height() < screenRect().height(), 20000);
}

void TestPlayerControls::noTrayBossKeyMinimises()
{
    // No tray on the display and no StatusNotifier watcher on the bus.
    m_tray.reset();
    QTRY_COMPARE_WITH_TIMEOUT(workArea(), screenRect(), 20000);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvalin-no-session-bus");
    qputenv("QT_LOGGING_RULES", "corvalin.debug=true");
    Player player(m_portal.baseUrl());
    const bool played = play(player);
    qunsetenv("QT_LOGGING_RULES");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY2(played, qPrintable(player.client.standardError()));

    // F10 and the boss-key button minimise: the taskbar can bring the window back, over the work
    // area, and F10 then first applies the presentation again, then minimises.
    for (const bool button : {false, true}) {
        QVERIFY(activate(player));
        if (button)
            QVERIFY(click(player, kBossKey));
        else
            pressKey(QStringLiteral("F10"));
        QTRY_COMPARE_WITH_TIMEOUT(mainState(player).wmState, QStringLiteral("Iconic"), 20000);
        VERIFY_ALIVE(player);
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), player.main}));
        QTRY_COMPARE_WITH_TIMEOUT(mainState(player).wmState, QStringLiteral("Normal"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(mainState(player).geometry, workArea(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), player.main, 20000);
        const qint64 played = m_portal.requestCount(QStringLiteral("/play"));
        pressKey(QStringLiteral("F10"));
        // Followed by a key that must act: once the page has reloaded, F10 has been handled.
        pressKey(QStringLiteral("F5"));
        QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(QStringLiteral("/play")), played + 1,
                                  30000);
        QCOMPARE(mainState(player).wmState, QStringLiteral("Normal"));
        VERIFY_ALIVE(player);
        pressKey(QStringLiteral("F10"));
        QTRY_COMPARE_WITH_TIMEOUT(mainState(player).wmState, QStringLiteral("Iconic"), 20000);
        VERIFY_ALIVE(player);
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), player.main}));
        QTRY_COMPARE_WITH_TIMEOUT(mainState(player).wmState, QStringLiteral("Normal"), 20000);
    }
    QCOMPARE(player.client.standardError().count(QStringLiteral("no system tray")), 1);

    ::kill(pid_t(player.pid), SIGTERM);
    QVERIFY(hasEnded(player.client.process(), 30000));
    m_tray = std::make_unique<TrayHost>();
    QTRY_VERIFY_WITH_TIMEOUT(workArea().height() < screenRect().height(), 20000);
}

CORVALIN_BROWSER_TEST_MAIN(TestPlayerControls)
#include "tst_playercontrols.moc"
