#include "browsertest.h"
#include "launcherdriver.h"
#include "mainwndtest.h"
#include "namedcontrols.h"
#include "playerlogin.h"
#include "support/portalprocess.h"
#include "support/processwait.h"
#include "support/testhome.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

#include <csignal>
#include <unistd.h>

class TestClientRun final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loginLeadsToTheMainWindow();
    void changeOfServer();
    void manualCacheCleaning();

private:
    PortalProcess m_portal;
    PortalLayout m_layout;
};

void TestClientRun::initTestCase()
{
    QVERIFY(m_portal.start());
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    m_layout = *layout;
}

void TestClientRun::loginLeadsToTheMainWindow()
{
    TrayHost tray;
    QVERIFY(tray.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::primaryScreen()->availableGeometry().height() < 1080,
                             20000);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    ClientRun client(m_portal.baseUrl());
    const qint64 played = m_portal.requestCount(QStringLiteral("/play"));
    QVERIFY(client.start());
    QVERIFY(client.waitForWindows());
    QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 30000);
    const QSet<qint64> loginRenderers = rendererProcesses(client.process().processId());
    QVERIFY(!loginRenderers.isEmpty());
    const QString main = playThrough(client, m_portal, m_layout);
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));

    // Maximised to the work area, the game page loaded from the address the login gave.
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(main).geometry, work, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(QStringLiteral("/play")), played + 1, 30000);
    const qint64 pid = client.process().processId();
    // The game page went to the renderer the login page ran in: no new one was started for it.
    QTRY_COMPARE_WITH_TIMEOUT(rendererProcesses(pid), loginRenderers, 20000);

    // F11 covers the screen, F11 again gives the work area back.
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    pressKey(QStringLiteral("F11"));
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(main).geometry, screen, 20000);
    pressKey(QStringLiteral("F11"));
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(main).geometry, work, 20000);

    // F5 asks the portal for the game page again.
    pressKey(QStringLiteral("F5"));
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(QStringLiteral("/play")), played + 2, 30000);

    // The close button asks; declined, the client stays.
    const QString box = QStringLiteral("skinMessageBox");
    const QString exit = QStringLiteral("关闭提示");
    QVERIFY(clickControl(main, QStringLiteral("closeButton")));
    QString asked = waitForNamedWindow(pid, box, exit);
    QVERIFY(!asked.isEmpty());
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        asked, QStringLiteral("key"), QStringLiteral("Escape")});
    QTRY_VERIFY_WITH_TIMEOUT(namedWindowsOf(pid, box, exit).isEmpty(), 20000);
    QVERIFY(client.running());

    // Accepted: the process ends with status 0. The question comes again first, and by then the
    // declined one has had all its effect: none.
    QVERIFY(clickControl(main, QStringLiteral("closeButton")));
    QVERIFY(!(asked = waitForNamedWindow(pid, box, exit)).isEmpty());
    QVERIFY(client.running());
    QCOMPARE(queryWindow(main).geometry, work);
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        asked, QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY(hasEnded(client.process(), 30000));
    QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process().exitCode(), 0);
}

void TestClientRun::changeOfServer()
{
    ClientRun client(m_portal.baseUrl());
    QVERIFY(client.start());
    const QString main = playThrough(client, m_portal, m_layout);
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(main).geometry, work, 20000);
    const qint64 pid = client.process().processId();

    QVERIFY(clickControl(main, QStringLiteral("serverButton")));
    const QString box =
        waitForNamedWindow(pid, QStringLiteral("skinMessageBox"), QStringLiteral("选服"));
    QVERIFY(!box.isEmpty());
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        box, QStringLiteral("key"), QStringLiteral("Return")});

    // The old client ends; a new one opens at the launcher.
    QVERIFY(hasEnded(client.process(), 30000));
    QCOMPARE(client.process().exitCode(), 0);
    qint64 fresh = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const auto& [id, owner] :
                 windowsNamed(QStringLiteral("Corvalin"), QStringLiteral("corvalin-launcher")))
                if (owner != pid && queryWindow(id).wmState == QLatin1String("Normal"))
                    fresh = owner;
            return fresh != 0;
        }(),
        60000);
    // Its command line is the executable alone.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(fresh));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QByteArray args = cmdline.readAll();
    QCOMPARE(args.count('\0'), 1);
    QCOMPARE(QString::fromLocal8Bit(args.chopped(1)), builtBinary(QStringLiteral("corvalin")));
    ::kill(pid_t(fresh), SIGTERM);
}

void TestClientRun::manualCacheCleaning()
{
    const QString script = QStringLiteral("/static/game.js");
    const QString started = QStringLiteral("/play/started");
    const qint64 denied = m_portal.stats().value(QStringLiteral("denied")).toInteger();
    const qint64 scriptBefore = m_portal.requestCount(script);

    // The cleaning's report goes to the client's debug sink, which is its standard error here.
    qputenv("QT_LOGGING_RULES", "corvalin.debug=true");
    ClientRun client(m_portal.baseUrl());
    const bool launched = client.start();
    qunsetenv("QT_LOGGING_RULES");
    QVERIFY(launched);
    const qint64 startedBefore = m_portal.requestCount(started);
    const QString main = playThrough(client, m_portal, m_layout);
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(main).geometry, work, 20000);

    // The game's script reports once it runs, so by then it has been fetched (or not) for good.
    qint64 runs = startedBefore;
    const auto reload = [&] {
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
        pressKey(QStringLiteral("F5"));
        return QTest::qWaitFor([&] { return m_portal.requestCount(started) > runs; }, 30000);
    };
    QTRY_VERIFY_WITH_TIMEOUT(m_portal.requestCount(started) > runs, 30000);
    runs = m_portal.requestCount(started);
    const qint64 fetched = m_portal.requestCount(script);
    QCOMPARE(fetched, scriptBefore + 1); // a fresh home starts with an empty cache

    // Before the cleaning, the reloaded page takes its script from the cache.
    QVERIFY(reload());
    runs = m_portal.requestCount(started);
    QCOMPARE(m_portal.requestCount(script), fetched);

    // Files of the user's outside the cache, read-only ones among them, with a second name in
    // the cache (hard links: one file, one mode): the cleaning takes the names in the cache and
    // leaves the files' modes and contents as they were.
    const QString canary = client.homePath() + QStringLiteral("/canary");
    const QString cache = client.dataFolder() + QStringLiteral("webengine/cache");
    QVERIFY(QDir().mkpath(canary));
    const QList<QPair<QString, QFile::Permissions>> userFiles = {
        {QStringLiteral("read-only.txt"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther},
        {QStringLiteral("private.key"), QFile::ReadOwner},
        {QStringLiteral("notes.txt"), QFile::ReadOwner | QFile::WriteOwner}};
    for (const auto& [name, permissions] : userFiles) {
        QFile file(canary + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's " + name.toUtf8());
        file.close();
        QVERIFY(file.setPermissions(permissions));
        QCOMPARE(::link(QFile::encodeName(file.fileName()).constData(),
                        QFile::encodeName(cache + u'/' + name).constData()),
                 0);
    }
    const auto canaryState = [&] {
        QStringList state;
        for (const auto& [name, permissions] : userFiles) {
            QFile file(canary + u'/' + name);
            state << name + u' ' + QString::number(int(file.permissions()), 16) + u' ' +
                         QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : "");
        }
        return state;
    };
    const QStringList canaryBefore = canaryState();

    // The cache button starts the cleaning, which reports the folder it empties.
    const QString lastCleaning = QStringLiteral("开始清理");
    QVERIFY(clickControl(main, QStringLiteral("clearCacheButton")));
    QTRY_VERIFY_WITH_TIMEOUT(client.standardError().contains(lastCleaning), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(cache + QStringLiteral("/notes.txt")) &&
                                 !QFileInfo::exists(cache + QStringLiteral("/private.key")) &&
                                 !QFileInfo::exists(cache + QStringLiteral("/read-only.txt")),
                             30000);
    QCOMPARE(canaryState(), canaryBefore);
    QVERIFY(client.running());

    // The engine drops its in-memory copies shortly after the worker is done; from then on the
    // script comes from the portal again.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const bool reloaded = reload();
            runs = m_portal.requestCount(started);
            return reloaded && m_portal.requestCount(script) > fetched;
        }(),
        60000);

    // The session cookie survived: every game request and report since was the player's.
    QCOMPARE(m_portal.stats().value(QStringLiteral("denied")).toInteger(), denied);
    QVERIFY(client.running());
    ::kill(pid_t(client.process().processId()), SIGTERM);
    QVERIFY(hasEnded(client.process(), 30000));
}

CORVALIN_BROWSER_TEST_MAIN(TestClientRun)
#include "tst_clientrun.moc"
