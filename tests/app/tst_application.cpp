#include "app/application.h"

#include <QCoreApplication>
#include <QTest>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// The status a recorded loop role ends the loop with, as the player's leaving would.
constexpr int kLoopEnd = 42;

// Procedures that record what the application object asked of them, and which application
// object each role asked for, in one log. A role that lives in the loop ends it with kLoopEnd.
class Recording final : public RoleProcedures
{
public:
    explicit Recording(QStringList& log, bool gameWindowStarts = true)
        : m_log(log)
        , m_gameWindowStarts(gameWindowStarts)
    {}

    void makeApplication(bool windowSystem) override
    {
        m_log << (windowSystem ? QStringLiteral("app:windows") : QStringLiteral("app:core"));
    }
    bool finishUpdate(const QString& path) override
    {
        m_log << QStringLiteral("update:") + path;
        return false;
    }
    void refuseUpdate(int error) override { m_log << QStringLiteral("refused:%1").arg(error); }
    void requestUninstall() override { m_log << QStringLiteral("request"); }
    void runUninstall(const QString& path) override
    {
        m_log << QStringLiteral("uninstall:") + path;
    }
    bool startGameWindow(qint32 wnd, const QString& url) override
    {
        m_log << QStringLiteral("game:%1:%2").arg(wnd).arg(url);
        if (m_gameWindowStarts)
            endLoopLater();
        return m_gameWindowStarts;
    }
    void startNormalStart() override
    {
        m_log << QStringLiteral("main");
        endLoopLater();
    }

private:
    void endLoopLater()
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(kLoopEnd); },
            Qt::QueuedConnection);
    }

    QStringList& m_log;
    bool m_gameWindowStarts = true;
};

// Runs `commandLine` with recording procedures; "loop" joins the log when the event loop ran.
struct RecordedRun
{
    QStringList log;
    int status = -1;

    RecordedRun(const QString& commandLine, bool commandLineIsText = true,
                bool gameWindowStarts = true)
    {
        // Queued before the run: delivered only by the loop the run enters, and dropped with
        // `marker` when none was entered.
        QObject marker;
        QMetaObject::invokeMethod(
            &marker, [this] { log << QStringLiteral("loop"); }, Qt::QueuedConnection);
        Application app(std::make_unique<Recording>(log, gameWindowStarts));
        status = app.run(commandLine, commandLineIsText);
    }
};

} // namespace

class TestApplication final : public QObject
{
    Q_OBJECT

private slots:
    void dispatch_data();
    void dispatch();
    void settingsKey();
    void gameWindowThatCannotStart();
    void commandLineNotText_data();
    void commandLineNotText();
    void foldersNotText_data();
    void foldersNotText();
};

void TestApplication::dispatch_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("status");

    // Update finishing and the uninstall run get an application object without a window system;
    // a failed update then needs the GUI one for the start it becomes. Every role enters the one
    // loop: those whose work is done leave it at once with status 0, the launcher and the game
    // window when they end it.
    QTest::newRow("normal") << "/opt/corvalin" << QStringList{"app:windows", "main", "loop"}
                            << kLoopEnd;
    QTest::newRow("failed update becomes a normal start")
        << "-d /x" << QStringList{"app:core", "update:/x", "app:windows", "main", "loop"}
        << kLoopEnd;
    QTest::newRow("failed update with game window form")
        << "-d /x -frameWnd=5 -gameurl=http://g/"
        << QStringList{"app:core", "update:/x -frameWnd=5 -gameurl=http://g/", "app:windows",
                       "game:5:http://g/", "loop"}
        << kLoopEnd;
    QTest::newRow("-d alone") << "-d" << QStringList{"app:windows", "main", "loop"} << kLoopEnd;
    QTest::newRow("uninstall request")
        << "corvalin -u" << QStringList{"app:windows", "request", "loop"} << 0;
    QTest::newRow("uninstall run")
        << "-u /a b/corvalin" << QStringList{"app:core", "uninstall:/a b/corvalin", "loop"} << 0;
    QTest::newRow("game window") << "c -frameWnd=77 -gameurl=http://g/p q"
                                 << QStringList{"app:windows", "game:77:http://g/p q", "loop"}
                                 << kLoopEnd;
    QTest::newRow("game window number 0") << "c -frameWnd=0 -gameurl=http://g/"
                                          << QStringList{"app:windows", "main", "loop"} << kLoopEnd;
}

void TestApplication::dispatch()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, calls);
    QFETCH(int, status);

    const RecordedRun run(commandLine);
    QCOMPARE(run.log, calls);
    QCOMPARE(run.status, status);
}

void TestApplication::settingsKey()
{
    QStringList log;
    Application app(std::make_unique<Recording>(log));
    app.run(QStringLiteral("corvalin"));
    QCOMPARE(app.settingsKey(), QStringLiteral("tervoxcorval"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("tervoxcorval"));
}

// A frame that cannot hold the game window: the loop is entered and left with the failure.
void TestApplication::gameWindowThatCannotStart()
{
    const RecordedRun run(QStringLiteral("c -frameWnd=77 -gameurl=http://g/"), true, false);
    QCOMPARE(run.log, (QStringList{"app:windows", "game:77:http://g/", "loop"}));
    QCOMPARE(run.status, EXIT_FAILURE);
}

void TestApplication::commandLineNotText_data()
{
    QTest::addColumn<QString>("commandLine"); // as decoded: U+FFFD where the bytes were not text
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("status");

    // The path cannot be kept: the update's copy counts as refused (EILSEQ), and the normal
    // start follows; the uninstall run removes nothing, enters no loop and says so in its exit
    // status.
    QTest::newRow("update") << u"-d /opt/�/corval"_s
                            << QStringList{"app:core", QStringLiteral("refused:%1").arg(EILSEQ),
                                           "app:windows", "main", "loop"}
                            << kLoopEnd;
    QTest::newRow("uninstall run") << u"-u /opt/�/corvalin"_s << QStringList{} << 1;
    // Roles that take no path from the command line run as usual.
    QTest::newRow("normal start") << u"/opt/�/corvalin"_s
                                  << QStringList{"app:windows", "main", "loop"} << kLoopEnd;
    QTest::newRow("uninstall request")
        << u"/opt/�/corvalin -u"_s << QStringList{"app:windows", "request", "loop"} << 0;
}

void TestApplication::commandLineNotText()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, calls);
    QFETCH(int, status);

    const RecordedRun run(commandLine, false);
    QCOMPARE(run.log, calls);
    QCOMPARE(run.status, status);
}

void TestApplication::foldersNotText_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("commandLine");

    QTest::newRow("data folder") << QByteArray("XDG_DATA_HOME") << "corvalin";
    QTest::newRow("configuration folder") << QByteArray("XDG_CONFIG_HOME") << "corvalin";
    // Uses an update line to show that the folders are checked ahead of that role too, before its
    // app:core.
    QTest::newRow("home folder, data folder from it") << QByteArray("HOME") << "-d /x";
}

// Every role keeps its files below these folders: where they cannot be named, none runs.
void TestApplication::foldersNotText()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, commandLine);

    const QByteArrayList names{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    QList<std::pair<bool, QByteArray>> saved;
    for (const QByteArray& name : names)
        saved.append({qEnvironmentVariableIsSet(name), qgetenv(name)});
    if (variable == "HOME") {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
    qputenv(variable, "/home/jos\xe9");

    const RecordedRun run(commandLine);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (saved[i].first)
            qputenv(names[i], saved[i].second);
        else
            qunsetenv(names[i]);
    }
    QCOMPARE(run.log, QStringList());
    QCOMPARE(run.status, 1);
}

// A QCoreApplication is enough, as no real window is opened, so the test needs no display.
QTEST_GUILESS_MAIN(TestApplication)
#include "tst_application.moc"
