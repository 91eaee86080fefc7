#include "app/application.h"

#include <QCoreApplication>
#include <QTest>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

struct Calls
{
    QStringList log;
};

// Procedures that record what the application object asked of them.
RoleProcedures recording(Calls& calls, bool gameWindowLoops = true)
{
    RoleProcedures p;
    p.finishUpdate = [&calls](const QString& path) {
        calls.log << QStringLiteral("update:") + path;
        return false;
    };
    p.refuseUpdate = [&calls](int error) {
        calls.log << QStringLiteral("refused:%1").arg(error);
    };
    p.requestUninstall = [&calls] {
        calls.log << QStringLiteral("request");
    };
    p.runUninstall = [&calls](const QString& path) {
        calls.log << QStringLiteral("uninstall:") + path;
    };
    p.startGameWindow = [&calls, gameWindowLoops](qint32 wnd, const QString& url) {
        calls.log << QStringLiteral("game:%1:%2").arg(wnd).arg(url);
        return gameWindowLoops;
    };
    p.runNormalStart = [&calls] {
        calls.log << QStringLiteral("main");
    };
    return p;
}

// Records which application object each role asked for, in the same log.
ApplicationProvider recordingProvider(Calls& calls)
{
    return [&calls](bool windowSystem) {
        calls.log << (windowSystem ? QStringLiteral("app:windows") : QStringLiteral("app:core"));
    };
}

} // namespace

class TestApplication final : public QObject
{
    Q_OBJECT

private slots:
    void dispatch_data();
    void dispatch();
    void settingsKey();
    void missingProceduresEndQuietly();
    void commandLineNotText_data();
    void commandLineNotText();
    void foldersNotText_data();
    void foldersNotText();
};

void TestApplication::dispatch_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("entersLoop");

    // Update finishing and the uninstall run get an application object without a window system;
    // a failed update then needs the GUI one for the start it becomes.
    QTest::newRow("normal") << "/opt/corvalin" << QStringList{"app:windows", "main"} << false;
    QTest::newRow("failed update becomes a normal start")
        << "-d /x" << QStringList{"app:core", "update:/x", "app:windows", "main"} << false;
    QTest::newRow("failed update with game window form")
        << "-d /x -frameWnd=5 -gameurl=http://g/"
        << QStringList{"app:core", "update:/x -frameWnd=5 -gameurl=http://g/", "app:windows",
                       "game:5:http://g/"}
        << true;
    QTest::newRow("-d alone") << "-d" << QStringList{"app:windows", "main"} << false;
    QTest::newRow("uninstall request")
        << "corvalin -u" << QStringList{"app:windows", "request"} << false;
    QTest::newRow("uninstall run")
        << "-u /a b/corvalin" << QStringList{"app:core", "uninstall:/a b/corvalin"} << false;
    QTest::newRow("game window") << "c -frameWnd=77 -gameurl=http://g/p q"
                                 << QStringList{"app:windows", "game:77:http://g/p q"} << true;
    QTest::newRow("game window number 0")
        << "c -frameWnd=0 -gameurl=http://g/" << QStringList{"app:windows", "main"} << false;
}

void TestApplication::dispatch()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, calls);
    QFETCH(bool, entersLoop);

    Calls recorded;
    Application app(recording(recorded), recordingProvider(recorded));
    QCOMPARE(app.start(commandLine), entersLoop);
    QCOMPARE(recorded.log, calls);
    QCOMPARE(app.exitCode(), 0);
}

void TestApplication::settingsKey()
{
    Calls recorded;
    Application app(recording(recorded));
    app.start(QStringLiteral("corvalin"));
    QCOMPARE(app.settingsKey(), QStringLiteral("tervoxcorval"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("tervoxcorval"));
}

void TestApplication::missingProceduresEndQuietly()
{
    Application app{RoleProcedures{}};
    for (const char* line : {"c", "-d /x", "c -u", "-u /x", "c -frameWnd=5 -gameurl=u"})
        QVERIFY(!app.start(QString::fromLatin1(line)));
}

void TestApplication::commandLineNotText_data()
{
    QTest::addColumn<QString>("commandLine"); // as decoded: U+FFFD where the bytes were not text
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("exitCode");

    // The path cannot be kept: the update's copy counts as refused (EILSEQ), and the normal
    // start follows; the uninstall run removes nothing and says so in its exit status.
    QTest::newRow("update") << u"-d /opt/�/corval"_s
                            << QStringList{"app:core", QStringLiteral("refused:%1").arg(EILSEQ),
                                           "app:windows", "main"}
                            << 0;
    QTest::newRow("uninstall run") << u"-u /opt/�/corvalin"_s << QStringList{} << 1;
    // Roles that take no path from the command line run as usual.
    QTest::newRow("normal start") << u"/opt/�/corvalin"_s << QStringList{"app:windows", "main"}
                                  << 0;
    QTest::newRow("uninstall request")
        << u"/opt/�/corvalin -u"_s << QStringList{"app:windows", "request"} << 0;
}

void TestApplication::commandLineNotText()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, calls);
    QFETCH(int, exitCode);

    Calls recorded;
    Application app(recording(recorded), recordingProvider(recorded));
    QVERIFY(!app.start(commandLine, false));
    QCOMPARE(recorded.log, calls);
    QCOMPARE(app.exitCode(), exitCode);
}

void TestApplication::foldersNotText_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("commandLine");

    QTest::newRow("data folder") << QByteArray("XDG_DATA_HOME") << "corvalin";
    QTest::newRow("configuration folder") << QByteArray("XDG_CONFIG_HOME") << "corvalin";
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

    Calls recorded;
    Application app(recording(recorded), recordingProvider(recorded));
    const bool loops = app.start(commandLine);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (saved[i].first)
            qputenv(names[i], saved[i].second);
        else
            qunsetenv(names[i]);
    }
    QVERIFY(!loops);
    QCOMPARE(recorded.log, QStringList());
    QCOMPARE(app.exitCode(), 1);
}

QTEST_GUILESS_MAIN(TestApplication)
#include "tst_application.moc"
