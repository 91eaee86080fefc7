#include "app/launchplan.h"
#include "platform/process.h"
#include "support/processwait.h"
#include "support/testhome.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kProbe = QStringLiteral(PROBE_PATH);

QStringList readReport(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

// Runs the probe with exactly these argv bytes (no Qt in between) and returns its exit status
// and the report it wrote.
std::pair<int, QByteArray> runProbeRaw(const QList<QByteArray>& args, const QString& outPath)
{
    std::vector<char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    const QByteArray path = QFile::encodeName(kProbe);
    const QByteArray outEnv = "PROBE_OUT=" + QFile::encodeName(outPath);
    qputenv("PROBE_OUT", QFile::encodeName(outPath));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(path.constData(), argv.data());
        ::_exit(127);
    }
    qunsetenv("PROBE_OUT");
    int status = 0;
    ::waitpid(pid, &status, 0);
    QFile file(outPath);
    file.open(QIODevice::ReadOnly);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), file.readAll()};
}

} // namespace

class TestProcess final : public QObject
{
    Q_OBJECT

private slots:
    void childSeesRawCommandLine_data();
    void childSeesRawCommandLine();
    void missingApplicationFails();
    void oddCommandLinesNeverCrash_data();
    void oddCommandLinesNeverCrash();
    void debugSink_data();
    void debugSink();

private:
    QTemporaryDir m_dir;
};

void TestProcess::childSeesRawCommandLine_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("role");

    QTest::newRow("uninstall run with spaces") << "-u /tmp/a b/corvalin"
                                               << "-u /tmp/a b/corvalin" << int(Role::UninstallRun);
    QTest::newRow("update with quotes kept") << "-d \"/opt/x y\""
                                             << "-d \"/opt/x y\"" << int(Role::UpdateFinish);
    QTest::newRow("no command line gives own path") << QString() << kProbe << int(Role::Normal);
}

void TestProcess::childSeesRawCommandLine()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, expected);
    QFETCH(int, role);

    const QString out =
        m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
    qputenv("PROBE_OUT", QFile::encodeName(out));
    const Platform::Result<qint64> started = Platform::startProcess(kProbe, commandLine);
    qunsetenv("PROBE_OUT");
    QVERIFY2(started.ok(), qPrintable(started.error().reason));
    QVERIFY(*started > 0);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    const QStringList report = readReport(out);
    QCOMPARE(report.value(0), expected);
    QCOMPARE(report.value(1).toInt(), role);
    QCOMPARE(report.value(2), kProbe);
}

void TestProcess::missingApplicationFails()
{
    const auto missing =
        Platform::startProcess(m_dir.filePath(QStringLiteral("nothing-here")), QStringLiteral("x"));
    QVERIFY(!missing.ok());
    QCOMPARE(missing.error().kind, ENOENT);
    QVERIFY(missing.error().reason.contains(QStringLiteral("nothing-here")));

    QFile notExecutable(m_dir.filePath(QStringLiteral("plain.txt")));
    QVERIFY(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    const auto refused = Platform::startProcess(notExecutable.fileName());
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error().kind, EACCES);

    QVERIFY(!Platform::startProcess(QString()).ok());
}

void TestProcess::oddCommandLinesNeverCrash_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QString>("expected"); // null: not valid text, only the exit is checked

    QTest::newRow("non-UTF-8 bytes") << QList<QByteArray>{"\xff\xfe-u \x80", "-\xc3"} << QString();
    QTest::newRow("lone dash") << QList<QByteArray>{"-"} << QStringLiteral("-");
    QTest::newRow("only spaces") << QList<QByteArray>{"   "} << QStringLiteral("   ");
    QTest::newRow("empty argv0") << QList<QByteArray>{""} << QStringLiteral("");
    QList<QByteArray> big;
    for (int i = 0; i < 8; ++i)
        big.append(QByteArray(128 * 1024 - 1, 'a' + i));
    QTest::newRow("1 MB in eight arguments") << big << QString::fromLatin1(big.join(' '));
    QTest::newRow("frame window with huge number")
        << QList<QByteArray>{"x -frameWnd=99999999999999999999 -gameurl=http://h/ a"}
        << QStringLiteral("x -frameWnd=99999999999999999999 -gameurl=http://h/ a");
}

void TestProcess::oddCommandLinesNeverCrash()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(QString, expected);

    const QString out =
        m_dir.filePath(QStringLiteral("odd-") + QString::number(qHash(args.join())));
    const auto [status, report] = runProbeRaw(args, out);
    QCOMPARE(status, 0);
    const QString line = QString::fromUtf8(report).section(u'\n', 0, 0);
    if (!expected.isNull())
        QCOMPARE(line, expected);
}

void TestProcess::debugSink_data()
{
    QTest::addColumn<QString>("through");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("stderrBytes");

    const QString text = QStringLiteral("开始清理%s文件夹");
    const QByteArray line = text.toUtf8() + "\r\n";
    const QString cache = QStringLiteral("cache");
    QTest::newRow("off by default") << cache << QString() << QString() << text << QByteArray();
    QTest::newRow("turned on: the text exactly, CR LF after it")
        << cache << QStringLiteral("corvalin.debug=true") << QString() << text << line;
    QTest::newRow("the layer's own rule")
        << cache << QStringLiteral("corvalin.cache.debug=true") << QString() << text << line;
    QTest::newRow("another layer's rule")
        << cache << QStringLiteral("corvalin.web.debug=true") << QString() << text << QByteArray();
    QTest::newRow("turned on, then off again")
        << cache << QStringLiteral("corvalin.debug=true;corvalin.debug=false") << QString() << text
        << QByteArray();
    QTest::newRow("a message pattern does not reach our lines")
        << cache << QStringLiteral("corvalin.debug=true")
        << QStringLiteral("%{time} %{category} %{type}: %{message}") << text << line;
    QTest::newRow("other category on")
        << cache << QStringLiteral("qt.*=true") << QString() << text << QByteArray();
    QTest::newRow("a layer's warning, without a rule")
        << QStringLiteral("install-warning") << QString() << QString()
        << QStringLiteral("installation skipped") << QByteArray("installation skipped\r\n");
    // Qt's own format, through the handler that was there before ours.
    QTest::newRow("another program's category")
        << QStringLiteral("other") << QStringLiteral("corvalin.debug=true") << QString()
        << QStringLiteral("not ours") << QByteArray("probe: not ours\n");
}

void TestProcess::debugSink()
{
    QFETCH(QString, through);
    QFETCH(QString, rules);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QByteArray, stderrBytes);

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    if (!rules.isEmpty())
        env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    if (!pattern.isEmpty())
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), pattern);
    // Qt's own handler would otherwise write to the journal when standard error is no terminal.
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    env.insert(QStringLiteral("PROBE_DEBUG_TEXT"), text);
    env.insert(QStringLiteral("PROBE_DEBUG_THROUGH"), through);
    probe.setProcessEnvironment(env);
    probe.start(kProbe, {});
    QVERIFY(hasEnded(probe, 10000));
    QCOMPARE(probe.exitCode(), 0);
    QByteArray err = probe.readAllStandardError();
    // Qt's own categories may print diagnostics of their own; only ours are checked here.
    if (rules.startsWith(u"qt"))
        QVERIFY(!err.contains(text.toUtf8()));
    else
        QCOMPARE(err, stderrBytes);
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
