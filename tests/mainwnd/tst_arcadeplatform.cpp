// What the trial ground (the demo portal's server 5) gets from the real client, started as a
// player starts it: the pointer lock, the clipboard, sound without a click and WebGL. Each outcome
// is what the page reports to the portal, with what the player would see or hear beside it; after
// every step the test checks that the process lives.
#include "browsertest.h"
#include "launcherdriver.h"
#include "mainwnd/titlebar.h"
#include "mainwndtest.h"
#include "playerlogin.h"
#include "soundserver.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "traydriver.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

namespace {

#define VERIFY_ALIVE(client)                                                                       \
    QVERIFY2((client).running(),                                                                   \
             qPrintable(QStringLiteral("the client ended: ") + (client).standardError()))

QString activeWindow()
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
}

bool activate(const QString& window)
{
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) &&
           QTest::qWaitFor([&] { return activeWindow() == window; }, 20000);
}

QString arcade(const QString& what)
{
    return QStringLiteral("/play/report/arcade/") + what;
}

// Sets an environment variable of this process (which the clients it starts inherit) while the
// object lives.
class ScopedEnvironment final
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestArcadePlatform final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pointerLock();
    void clipboardWriteOnly();
    void soundWithoutAClick();
    void soundOffSilencesTheLoad();
    void webGlOnTheOpenGlPath();
    void noWebGlWhenDrawnInSoftware();

private:
    // Starts `client`, logs in and picks the trial ground; the main window once its page has
    // tried WebGL and reported where its controls lie, or empty.
    QString play(ClientRun& client);
    qint64 count(const QString& path) const { return m_portal.requestCount(path); }
    // The reports of the page whose path starts with `prefix`, without it.
    QStringList reported(const QString& prefix) const;
    // Where the page's controls lie in it, by id, as it reported.
    QHash<QString, QRect> controls() const;
    // A click at `at` in the page of the main window `main`.
    bool clickInPage(const QString& main, QPoint at);
    // A click in the page beside every control: the player's gesture and nothing else.
    bool clickBesideTheControls(const QString& main);
    // The requests for paths that start with `prefix`.
    qint64 countStarting(const QString& prefix) const;
    // The play code of the trial ground served last.
    QString playCode() const;

    PortalProcess m_portal;
    PortalLayout m_layout;
    std::unique_ptr<TrayHost> m_tray;
    std::unique_ptr<SoundServer> m_sound;
};

void TestArcadePlatform::initTestCase()
{
    QVERIFY(m_portal.start());
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    QVERIFY(layout->server5.x() > 0);
    m_layout = *layout;
    m_tray = std::make_unique<TrayHost>();
    QVERIFY(m_tray->isRunning());
    m_sound = std::make_unique<SoundServer>();
    QVERIFY(m_sound->isRunning());
    qputenv("PULSE_SERVER",
            m_sound->environment({}).value(QStringLiteral("PULSE_SERVER")).toUtf8());
}

void TestArcadePlatform::cleanupTestCase()
{
    qunsetenv("PULSE_SERVER");
    m_sound.reset();
    m_tray.reset();
}

QStringList TestArcadePlatform::reported(const QString& prefix) const
{
    QStringList found;
    const QJsonObject paths = m_portal.stats().value(QStringLiteral("paths")).toObject();
    for (auto it = paths.begin(); it != paths.end(); ++it) {
        if (it.key().startsWith(prefix))
            found << it.key().mid(prefix.size());
    }
    return found;
}

qint64 TestArcadePlatform::countStarting(const QString& prefix) const
{
    qint64 n = 0;
    const QJsonObject paths = m_portal.stats().value(QStringLiteral("paths")).toObject();
    for (auto it = paths.begin(); it != paths.end(); ++it) {
        if (it.key().startsWith(prefix))
            n += it.value().toInteger();
    }
    return n;
}

QHash<QString, QRect> TestArcadePlatform::controls() const
{
    // "layout/<id>/<x>,<y>,<w>,<h>" in the page's coordinates.
    QHash<QString, QRect> found;
    for (const QString& entry : reported(arcade(QStringLiteral("layout/")))) {
        const QStringList numbers = entry.section(u'/', 1).split(u',');
        if (numbers.size() == 4)
            found.insert(entry.section(u'/', 0, 0), QRect(numbers[0].toInt(), numbers[1].toInt(),
                                                          numbers[2].toInt(), numbers[3].toInt()));
    }
    return found;
}

bool TestArcadePlatform::clickInPage(const QString& main, QPoint at)
{
    const QPoint screen = queryWindow(main).geometry.topLeft() + QPoint(0, TitleBar::kHeight) + at;
    return xdotool({QStringLiteral("mousemove"), QString::number(screen.x()),
                    QString::number(screen.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool TestArcadePlatform::clickBesideTheControls(const QString& main)
{
    QRect all;
    for (const QRect& control : controls())
        all |= control;
    return !all.isEmpty() && clickInPage(main, QPoint(all.right() + 100, all.top() + 20));
}

QString TestArcadePlatform::playCode() const
{
    const QString last = m_portal.stats().value(QStringLiteral("lastPlay")).toString();
    return QUrlQuery(QUrl(last).query()).queryItemValue(QStringLiteral("play_gamecode"));
}

QString TestArcadePlatform::play(ClientRun& client)
{
    const qint64 drawn = countStarting(arcade(QStringLiteral("webgl/")));
    const qint64 laidOut = countStarting(arcade(QStringLiteral("layout/gl/")));
    if (!client.start())
        return {};
    const QString main = playTrialGround(client, m_portal, m_layout);
    // The page's script ran: it tried WebGL and told where its controls lie.
    const bool ready = !main.isEmpty() &&
                       QTest::qWaitFor(
                           [&] {
                               return countStarting(arcade(QStringLiteral("webgl/"))) > drawn &&
                                      countStarting(arcade(QStringLiteral("layout/gl/"))) > laidOut;
                           },
                           30000);
    return ready ? main : QString();
}

void TestArcadePlatform::pointerLock()
{
    ClientRun client(m_portal.baseUrl());
    const QString main = play(client);
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    VERIFY_ALIVE(client);
    QVERIFY(activate(main));

    const QString on = arcade(QStringLiteral("pointer-lock/on"));
    const QString off = arcade(QStringLiteral("pointer-lock/off"));
    const qint64 ons = count(on);
    const qint64 offs = count(off);
    const qint64 errors = count(arcade(QStringLiteral("pointer-lock/error")));
    // The button locks the pointer to the canvas; Escape gives it back.
    const QRect button = controls().value(QStringLiteral("pointer-lock"));
    QVERIFY(!button.isEmpty());
    QVERIFY(clickInPage(main, button.center()));
    QTRY_COMPARE_WITH_TIMEOUT(count(on), ons + 1, 20000);
    VERIFY_ALIVE(client);
    pressKey(QStringLiteral("Escape"));
    QTRY_COMPARE_WITH_TIMEOUT(count(off), offs + 1, 20000);
    VERIFY_ALIVE(client);
    // So does its key.
    pressKey(QStringLiteral("l"));
    QTRY_COMPARE_WITH_TIMEOUT(count(on), ons + 2, 20000);
    VERIFY_ALIVE(client);
    pressKey(QStringLiteral("Escape"));
    QTRY_COMPARE_WITH_TIMEOUT(count(off), offs + 2, 20000);
    QCOMPARE(count(arcade(QStringLiteral("pointer-lock/error"))), errors);
    VERIFY_ALIVE(client);
    QVERIFY(exitThroughTray(client));
}

void TestArcadePlatform::clipboardWriteOnly()
{
    ClientRun client(m_portal.baseUrl());
    const QString main = play(client);
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    VERIFY_ALIVE(client);
    QVERIFY(activate(main));
    const QString code = playCode();
    QVERIFY(!code.isEmpty());
    const QString readRefused = arcade(QStringLiteral("clipboard-read/refused/NotAllowedError"));
    const qint64 refused = count(readRefused);

    // What the player copied elsewhere is on the clipboard; the page may not read it.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString secret = QStringLiteral("the player's secret");
    clipboard->setText(secret);
    QVERIFY(clickBesideTheControls(main));
    pressKey(QStringLiteral("v"));
    QTRY_COMPARE_WITH_TIMEOUT(count(readRefused), refused + 1, 20000);
    VERIFY_ALIVE(client);

    // The invitation code, on the player's key.
    const QString write = arcade(QStringLiteral("clipboard-write/"));
    const qint64 writes = countStarting(write);
    pressKey(QStringLiteral("c"));
    QTRY_COMPARE_WITH_TIMEOUT(countStarting(write), writes + 1, 20000);
    VERIFY_ALIVE(client);
    QCOMPARE(reported(write), QStringList{QStringLiteral("granted")});
    const QString copied = QStringLiteral("CVLN-") + code;
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), copied, 20000);

    // What is there now is not the page's to read either.
    pressKey(QStringLiteral("v"));
    QTRY_COMPARE_WITH_TIMEOUT(count(readRefused), refused + 2, 20000);
    QCOMPARE(reported(arcade(QStringLiteral("clipboard-read/granted"))), QStringList());
    QCOMPARE(clipboard->text(), copied);
    VERIFY_ALIVE(client);
    QVERIFY(exitThroughTray(client));
}

void TestArcadePlatform::soundWithoutAClick()
{
    // Heard from before the login on: the page's tone at load is the first sound of the run.
    SoundRecording speakers(*m_sound);
    QVERIFY(speakers.waitForSound());
    const QString running = arcade(QStringLiteral("sound/load/running"));
    const qint64 before = count(running);
    const qint64 suspended = count(arcade(QStringLiteral("sound/load/suspended")));
    ClientRun client(m_portal.baseUrl());
    const QString main = play(client);
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    QTRY_VERIFY2_WITH_TIMEOUT(count(running) > before,
                              qPrintable(reported(arcade(QStringLiteral("sound/"))).join(u' ')),
                              20000);
    QTRY_VERIFY_WITH_TIMEOUT(speakers.loudest() > 1000, 20000);
    QCOMPARE(count(arcade(QStringLiteral("sound/load/suspended"))), suspended);
    VERIFY_ALIVE(client);
    QVERIFY(exitThroughTray(client));
}

void TestArcadePlatform::soundOffSilencesTheLoad()
{
    ClientRun client(m_portal.baseUrl());
    QVERIFY(client.writeSettings("soundoff=1\r\n"));
    SoundRecording speakers(*m_sound);
    QVERIFY(speakers.waitForSound());
    const QString loaded = arcade(QStringLiteral("sound/load/running"));
    const QString asked = arcade(QStringLiteral("sound/asked/running"));
    const qint64 before = count(loaded);
    const QString main = play(client);
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    // The page plays its tone at load and another on the player's key...
    QTRY_VERIFY2_WITH_TIMEOUT(count(loaded) > before,
                              qPrintable(reported(arcade(QStringLiteral("sound/"))).join(u' ')),
                              20000);
    VERIFY_ALIVE(client);
    QVERIFY(activate(main));
    QVERIFY(clickBesideTheControls(main));
    const qint64 tones = count(asked);
    pressKey(QStringLiteral("s"));
    QTRY_VERIFY_WITH_TIMEOUT(count(asked) > tones, 20000);
    // ...and two seconds of the speakers after it hold nothing.
    const qint64 heard = speakers.samples();
    QTRY_VERIFY_WITH_TIMEOUT(speakers.samples() >= heard + 16000, 20000);
    QCOMPARE(speakers.loudest(), 0);
    VERIFY_ALIVE(client);

    // With the sound on again the next tone reaches them.
    QVERIFY(clickTrayItem(client.process().processId(), QStringLiteral("muteAction")));
    QTRY_VERIFY_WITH_TIMEOUT(client.settingsText().contains("soundoff=0\r\n"), 20000);
    QVERIFY(activate(main));
    QVERIFY(clickBesideTheControls(main));
    pressKey(QStringLiteral("s"));
    QTRY_VERIFY_WITH_TIMEOUT(count(asked) > tones + 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(speakers.loudest() > 1000, 20000);
    VERIFY_ALIVE(client);
    QVERIFY(exitThroughTray(client));
}

void TestArcadePlatform::webGlOnTheOpenGlPath()
{
    if (qEnvironmentVariable("QT_XCB_GL_INTEGRATION") == QLatin1String("none"))
        QSKIP("this run keeps the toolkit off OpenGL (QT_XCB_GL_INTEGRATION=none)");
    // The engine's pages through OpenGL on Mesa's software rasteriser, which the engine's GPU
    // block list would turn away (the client itself turns nothing off).
    ScopedEnvironment backend("QSG_RHI_BACKEND", "opengl");
    ScopedEnvironment flags("QTWEBENGINE_CHROMIUM_FLAGS",
                            "--disable-background-networking --ignore-gpu-blocklist");
    const qint64 drawn = countStarting(arcade(QStringLiteral("webgl/context/")));
    const qint64 none = count(arcade(QStringLiteral("webgl/none")));
    ClientRun client(m_portal.baseUrl());
    const QString main = play(client);
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    // The page's one WebGL report of this load is a context that drew.
    const auto contextCount = [&] {
        return countStarting(arcade(QStringLiteral("webgl/context/")));
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        contextCount() > drawn || count(arcade(QStringLiteral("webgl/none"))) > none, 20000);
    QCOMPARE(count(arcade(QStringLiteral("webgl/none"))), none);
    QCOMPARE(contextCount(), drawn + 1);
    const QStringList contexts = reported(arcade(QStringLiteral("webgl/context/")));
    QCOMPARE(contexts.size(), 1);
    // The clear colour 0.8, 0.6, 0.2 read back as bytes (a driver may round either way).
    const QStringList pixel = contexts.first().split(u',');
    QCOMPARE(pixel.size(), 4);
    const int expected[] = {204, 153, 51, 255};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(std::abs(pixel[i].toInt() - expected[i]) <= 1, qPrintable(contexts.first()));
    VERIFY_ALIVE(client);
    QVERIFY(exitThroughTray(client));
}

void TestArcadePlatform::noWebGlWhenDrawnInSoftware()
{
    // As a player starts it: the client finds no GPU behind OpenGL and draws in software.
    ScopedEnvironment flags("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-background-networking");
    ClientRun client(m_portal.baseUrl());
    const qint64 none = count(arcade(QStringLiteral("webgl/none")));
    const QString main = play(client);
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    QTRY_COMPARE_WITH_TIMEOUT(count(arcade(QStringLiteral("webgl/none"))), none + 1, 20000);
    VERIFY_ALIVE(client);
    QVERIFY(exitThroughTray(client));
}

CORVALIN_BROWSER_TEST_MAIN(TestArcadePlatform)
#include "tst_arcadeplatform.moc"
