// The game-window mode as a player meets it: the real client's main window as the frame, a game
// window of a second client on the trial ground inside it holding the keyboard. The player's keys
// from the settings file are the frame's there as in the main window; the page's own full screen
// stays inside the game window.
#include "browsertest.h"
#include "gamewnddriver.h"
#include "launcherdriver.h"
#include "mainwndtest.h"
#include "playerlogin.h"
#include "support/portalprocess.h"
#include "support/processwait.h"
#include "support/testhome.h"
#include "traydriver.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

using Platform::WindowId;

namespace {

constexpr int kTrialGround = 5;

QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Whether the keyboard's lock with modifier bit `mask` is on, as the X server reports the
// keyboard's state.
bool lockOn(quint16 mask)
{
    Platform::XConnection x;
    if (!x.isValid())
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(x.get(), xcb_query_pointer(x.get(), screen->root), nullptr);
    const bool on = reply && (reply->mask & mask);
    std::free(reply);
    return on;
}

// Switches a lock on or off with its key; the display's other tests find it off again.
class Lock final
{
public:
    Lock(quint16 mask, QString key)
        : m_mask(mask)
        , m_key(std::move(key))
    {}
    ~Lock() { set(false); }
    bool set(bool on)
    {
        if (lockOn(m_mask) != on)
            pressKey(m_key);
        return QTest::qWaitFor([&] { return lockOn(m_mask) == on; }, 10000);
    }

private:
    quint16 m_mask;
    QString m_key;
};

} // namespace

class TestGameWindowKeys final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void playersKeysOverTheGameWindow();

private:
    qint64 reports(const QString& what) const
    {
        return m_portal.requestCount(QStringLiteral("/play/report/arcade/") + what);
    }
    // Trial-ground pages whose script has run.
    qint64 pagesRun() const
    {
        return reports(QStringLiteral("fullscreen-enabled/true")) +
               reports(QStringLiteral("fullscreen-enabled/false"));
    }

    PortalProcess m_portal;
    PortalLayout m_layout;
    std::unique_ptr<TrayHost> m_tray;
    Platform::XConnection m_x;
};

void TestGameWindowKeys::initTestCase()
{
    QVERIFY(m_x.isValid());
    QVERIFY(m_portal.start());
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    m_layout = *layout;
    m_tray = std::make_unique<TrayHost>();
    QVERIFY(m_tray->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(
        workArea().height() < QGuiApplication::primaryScreen()->size().height(), 20000);
}

void TestGameWindowKeys::cleanupTestCase()
{
    m_tray.reset();
}

void TestGameWindowKeys::playersKeysOverTheGameWindow()
{
    ClientRun client(m_portal.baseUrl());
    // The boss key and the screenshot key moved, with modifiers; F11 stays.
    const QString res = client.dataFolder() + QStringLiteral("res");
    QVERIFY(QDir().mkpath(res));
    QFile settings(res + QStringLiteral("/systemset.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    QVERIFY(settings.write("[Setting]\r\nscreentoggle=Ctrl+F9\r\nscreenshots=Ctrl+Shift+S\r\n") >
            0);
    settings.close();
    QVERIFY(client.start());
    const qint64 ran = pagesRun();
    const QString main = playThrough(client, m_portal, m_layout, kTrialGround);
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    const qint64 pid = client.process().processId();
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(main).geometry, workArea(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(pagesRun() > ran, 30000);
    const WindowId frame = main.toUInt();

    // A game window on the same play address, inside the main window below its strip.
    const QString play = m_portal.stats().value(QStringLiteral("lastPlay")).toString();
    QVERIFY(play.contains(QStringLiteral("server=5")));
    GameChild child(clientEnvironment(client.homePath(), m_portal.baseUrl()));
    const qint64 childRan = pagesRun();
    QVERIFY(
        child.start(QStringLiteral("-frameWnd=%1 -gameurl=%2").arg(frame).arg(m_portal.url(play))));
    QList<WindowId> windows;
    QTRY_VERIFY_WITH_TIMEOUT(!(windows = childWindowsOf(m_x.get(), frame, child.pid())).isEmpty() ||
                                 !child.running(),
                             60000);
    QVERIFY2(child.running(), qPrintable(child.report()));
    const WindowId gameWindow = windows.first();
    const QRect belowStrip(0, 30, workArea().width(), workArea().height() - 30);
    QTRY_COMPARE_WITH_TIMEOUT(geometryInParent(m_x.get(), gameWindow), belowStrip, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(pagesRun() > childRan, 30000);

    // The player clicks into the game window's page, which then holds the keyboard: the page's
    // own full-screen key reaches it, not the frame's page (the frame stays as it is). That full
    // screen stays within the game window: the frame has no message for it.
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main}));
    clickAt(main, belowStrip.center());
    const qint64 on = reports(QStringLiteral("fullscreen/on"));
    const qint64 off = reports(QStringLiteral("fullscreen/off"));
    // Its page may not have drawn its first picture yet, before which the engine drops keys:
    // the key again until it arrives (a second one while it is full screen changes nothing).
    for (int attempt = 0; attempt < 5 && reports(QStringLiteral("fullscreen/on")) == on;
         ++attempt) {
        pressKey(QStringLiteral("f"));
        (void)QTest::qWaitFor([&] { return reports(QStringLiteral("fullscreen/on")) > on; }, 4000);
    }
    QCOMPARE(reports(QStringLiteral("fullscreen/on")), on + 1);
    pressKey(QStringLiteral("Escape"));
    QTRY_COMPARE_WITH_TIMEOUT(reports(QStringLiteral("fullscreen/off")), off + 1, 20000);
    QCOMPARE(queryWindow(main).geometry, workArea());
    QCOMPARE(geometryInParent(m_x.get(), gameWindow), belowStrip);
    QVERIFY2(child.running(), qPrintable(child.report()));

    // F10 is no longer the client's: the game has it, and nothing else happens.
    const qint64 f10 = reports(QStringLiteral("key/F10"));
    pressKey(QStringLiteral("F10"));
    QTRY_COMPARE_WITH_TIMEOUT(reports(QStringLiteral("key/F10")), f10 + 1, 20000);
    QVERIFY(viewable(main));

    // The screenshot key takes a picture, with Caps Lock off and on; the page never sees it.
    const QString shots = client.homePath() + QStringLiteral("/Pictures/Corvalin");
    const auto shotCount = [&] {
        return QDir(shots).entryList({QStringLiteral("*.png")}, QDir::Files).size();
    };
    const qint64 typedS = reports(QStringLiteral("key/S")) + reports(QStringLiteral("key/s"));
    Lock caps(XCB_MOD_MASK_LOCK, QStringLiteral("Caps_Lock"));
    for (const bool capsLock : {false, true}) {
        QVERIFY(caps.set(capsLock));
        const qsizetype before = shotCount();
        pressKey(QStringLiteral("ctrl+shift+s"));
        QTRY_COMPARE_WITH_TIMEOUT(shotCount(), before + 1, 20000);
        QVERIFY2(client.running(), qPrintable(client.standardError()));
        QVERIFY2(child.running(), qPrintable(child.report()));
    }
    QVERIFY(caps.set(false));
    QCOMPARE(reports(QStringLiteral("key/S")) + reports(QStringLiteral("key/s")), typedS);

    // The moved boss key, with Num Lock on, hides the main window with the game window in it.
    Lock num(XCB_MOD_MASK_2, QStringLiteral("Num_Lock"));
    QVERIFY(num.set(true));
    pressKey(QStringLiteral("ctrl+F9"));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(main), 20000);
    QVERIFY(num.set(false));
    QVERIFY2(client.running(), qPrintable(client.standardError()));
    QVERIFY2(child.running(), qPrintable(child.report()));
    const QString icon = trayIconOf(pid);
    QVERIFY(!icon.isEmpty());
    const QPoint iconAt = queryWindow(icon).geometry.center();
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(iconAt.x()),
                     QString::number(iconAt.y()), QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(main), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(geometryInParent(m_x.get(), gameWindow), belowStrip, 20000);
    QVERIFY2(child.running(), qPrintable(child.report()));

    // A confirmed exit ends both.
    QVERIFY(exitThroughTray(client));
    QVERIFY(hasEnded(child.process(), 30000));
    QVERIFY2(child.endedWithStatusZero(), qPrintable(child.report()));
}

CORVALIN_BROWSER_TEST_MAIN(TestGameWindowKeys)
#include "tst_gamewndkeys.moc"
