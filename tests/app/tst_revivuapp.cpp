/*
 * Turns command lines into start roles and checks which procedures the application object calls,
 * in which order, without opening a window or removing anything. The procedures and the
 * application provider handed to it append to one shared log, so a row compares the complete
 * sequence, including when an application object was asked for. InitInstance's result is compared
 * as well, and two further tests cover the organization name and empty procedures.
 */
#include "app/revivuapp.h"

#include <QCoreApplication>
#include <QTest>

namespace {

struct Calls
{
    QStringList log;
};

// Procedures that record what the application object asked of them.
RoleProcedures recording(Calls& calls, bool gameWindowLoops = true)
{
    // The lambdas hold calls by reference, so the Calls object must outlive the application
    // object; the tests declare it first.
    RoleProcedures p;
    p.finishUpdate = [&calls](const QString& path) {
        calls.log << QStringLiteral("update:") + path;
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
    p.runMainWindow = [&calls] {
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

class TestRevivuApp final : public QObject
{
    Q_OBJECT

private slots:
    void dispatch_data();
    void dispatch();
    void registryKey();
    void missingProceduresEndQuietly();
};

void TestRevivuApp::dispatch_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("entersLoop");

    // Update finishing and the uninstall run get an application object without a window system;
    // a failed update then needs the GUI one for the start it becomes.
    QTest::newRow("normal") << "/opt/corvalin" << QStringList{"app:windows", "main"} << false;
    QTest::newRow("failed update becomes a normal start")
        << "-d /x" << QStringList{"app:core", "update:/x", "app:windows", "main"} << false;
    // The update receives everything after "-d ", options included; the start that follows reads
    // the same options again and gets window 5.
    QTest::newRow("failed update with game window form")
        << "-d /x -frameWnd=5 -gameurl=http://g/"
        << QStringList{"app:core", "update:/x -frameWnd=5 -gameurl=http://g/", "app:windows",
                       "game:5:http://g/"}
        << true;
    // Without a path there is no update to finish, so no core application object is requested.
    QTest::newRow("-d alone") << "-d" << QStringList{"app:windows", "main"} << false;
    QTest::newRow("uninstall request")
        << "corvalin -u" << QStringList{"app:windows", "request"} << false;
    // Position decides: "-u" in front of a path is the run, after the program name only the
    // request.
    QTest::newRow("uninstall run")
        << "-u /a b/corvalin" << QStringList{"app:core", "uninstall:/a b/corvalin"} << false;
    // The address reaches to the end of the line, blank included.
    QTest::newRow("game window") << "c -frameWnd=77 -gameurl=http://g/p q"
                                 << QStringList{"app:windows", "game:77:http://g/p q"} << true;
    // Window number 0 counts as no game window.
    QTest::newRow("game window number 0")
        << "c -frameWnd=0 -gameurl=http://g/" << QStringList{"app:windows", "main"} << false;
}

void TestRevivuApp::dispatch()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, calls);
    QFETCH(bool, entersLoop);

    Calls recorded;
    CRevivu_QxApp app(recording(recorded), recordingProvider(recorded));
    QCOMPARE(app.InitInstance(commandLine), entersLoop);
    QCOMPARE(recorded.log, calls);
    QCOMPARE(app.ExitInstance(), 0);
}

void TestRevivuApp::registryKey()
{
    Calls recorded;
    CRevivu_QxApp app(recording(recorded));
    app.InitInstance(QStringLiteral("corvalin"));
    QCOMPARE(app.RegistryKey(), QStringLiteral("tervoxcorval"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("tervoxcorval"));
}

void TestRevivuApp::missingProceduresEndQuietly()
{
    // These five lines reach all five procedures; with each one empty, InitInstance must return
    // false.
    CRevivu_QxApp app{RoleProcedures{}};
    for (const char* line : {"c", "-d /x", "c -u", "-u /x", "c -frameWnd=5 -gameurl=u"})
        QVERIFY(!app.InitInstance(QString::fromLatin1(line)));
}

QTEST_GUILESS_MAIN(TestRevivuApp)
#include "tst_revivuapp.moc"
