#include "logfile.h"
#include "platform/folders.h"
#include "settings/settings.h"
#include "support/rawchild.h"
#include "support/testfiles.h"
#include "support/testhome.h"
#include "update/updatefinish.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kProbe = QStringLiteral(UPDATE_PROBE_PATH);
const QString kSeparator = QStringLiteral("=====================");

QString md5Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Whether a wait status is anything but a crash: a normal exit, or our own SIGTERM.
bool endedCleanly(int status)
{
    return WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// Ends processes (started by the updated client) that run the file at `path`, found by id.
void stopProcessesRunning(const QString& path)
{
    struct stat target;
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        struct stat exe;
        const QByteArray link = "/proc/" + entry.toLatin1() + "/exe";
        if (isPid && ::stat(link.constData(), &exe) == 0 && exe.st_dev == target.st_dev &&
            exe.st_ino == target.st_ino)
            ::kill(pid, SIGKILL);
    }
}

} // namespace

class TestUpdateFinish final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void successReplacesTargetAndStartsIt_data();
    void successReplacesTargetAndStartsIt();
    void builtClientFinishesUpdate_data();
    void builtClientFinishesUpdate();
    void refusedCopyBecomesNormalStart_data();
    void refusedCopyBecomesNormalStart();
    void exceptionIsLoggedAndReturns();

private:
    // Puts `program` where a downloader leaves the new client; returns that path.
    QString download(const QString& program);

    TestHome m_home;
    QTcpServer m_silentPortal;
    QString m_work;
    const QString m_old = QStringLiteral("earlier line");
};

void TestUpdateFinish::initTestCase()
{
    QVERIFY(m_home.isValid());
    // A started client's login page never arrives (the server takes the request and never
    // answers), so no page completes and no version check is logged here.
    QVERIFY(m_silentPortal.listen(QHostAddress::LocalHost, 0));
    qputenv("CORVALIN_PORTAL_URL", QByteArray(QByteArrayLiteral("http://127.0.0.1:") +
                                              QByteArray::number(m_silentPortal.serverPort())));
    m_work = m_home.path() + QStringLiteral("/work");
}

void TestUpdateFinish::init()
{
    QDir(Platform::appDataFolder()).removeRecursively();
    QDir(m_work).removeRecursively();
    QVERIFY(QDir().mkpath(m_work));
    QVERIFY(LogFile::makeFolder());
    QCOMPARE(writeUpdateLog(m_old), 0);
}

QString TestUpdateFinish::download(const QString& program)
{
    const QString cache = Platform::appDataFolder() + QStringLiteral("/cache");
    const QString path = cache + QStringLiteral("/tervoxcorvaltmp.exe");
    if (!QDir().mkpath(cache) || !QFile::copy(program, path))
        return {};
    return path;
}

void TestUpdateFinish::successReplacesTargetAndStartsIt_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("targetExists");

    QTest::newRow("installed client replaced")
        << QStringLiteral("tervoxcorval/corval") << QStringLiteral("corval") << true;
    QTest::newRow("path with spaces")
        << QStringLiteral("Tervox Games/my client") << QStringLiteral("corval client.exe") << true;
    QTest::newRow("no file there yet")
        << QStringLiteral("fresh") << QStringLiteral("corval") << false;
}

void TestUpdateFinish::successReplacesTargetAndStartsIt()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(bool, targetExists);

    const QString downloaded = download(kProbe);
    QVERIFY(!downloaded.isEmpty());
    const QString target = m_work + u'/' + folder + u'/' + file;
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    if (targetExists)
        QVERIFY(writeBytes(target, "the old installed client"));
    const QString report = m_work + QStringLiteral("/started.txt");
    qputenv("UPDATE_PROBE_OUT", QFile::encodeName(report));

    RawChild child(downloaded, QStringLiteral("-d ") + target, m_work);
    qunsetenv("UPDATE_PROBE_OUT");
    QVERIFY(child.started());
    const int status = child.wait(60000);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    const QByteArray newClient = readBytes(downloaded);
    QCOMPARE(readBytes(target), newClient);
    QVERIFY(QFileInfo(target).isExecutable());
    QCOMPARE(
        LogFile::messages(),
        (QStringList{m_old, QStringLiteral("Finish download,current file md5=") + md5Of(newClient),
                     QStringLiteral("Update success.Current Version:1.0.0.1"), kSeparator}));

    // The updated client was started with no command line: its raw command line is its path.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(report), 30000);
    QCOMPARE(QString::fromUtf8(readBytes(report)), target + u'\n' + target + u'\n');
}

void TestUpdateFinish::builtClientFinishesUpdate_data()
{
    QTest::addColumn<QStringList>("unset");
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<int>("downloadMode");
    QTest::newRow("on the desktop") << QStringList() << QStringLiteral("corval") << 0755;
    // A downloader in a terminal session or a service: the role needs no window system.
    QTest::newRow("without a display")
        << QStringList{QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")}
        << QStringLiteral("corval") << 0755;
    // The copy's temporary file must not take a name longer than the 255 bytes a name may have.
    QTest::newRow("target name of 250 bytes") << QStringList() << QString(250, u'c') << 0755;
    // A client that any local user may replace would run their code as the player.
    QTest::newRow("download writable by everyone")
        << QStringList() << QStringLiteral("corval") << 0777;
}

void TestUpdateFinish::builtClientFinishesUpdate()
{
    QFETCH(QStringList, unset);
    QFETCH(QString, targetName);
    QFETCH(int, downloadMode);
    const QString client = builtBinary(QStringLiteral("corvalin"));
    const QString downloaded = download(client);
    QVERIFY(!downloaded.isEmpty());
    QCOMPARE(::chmod(QFile::encodeName(downloaded).constData(), mode_t(downloadMode)), 0);
    const QString target = m_work + QStringLiteral("/installed/") + targetName;
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    QVERIFY(writeBytes(target, "old"));

    RawChild child(downloaded, QStringLiteral("-d ") + target, m_work, unset);
    QVERIFY(child.started());
    const int status = child.wait(60000);
    // The updated client, which makes a normal start (one without a display cannot, and ends).
    stopProcessesRunning(target);
    QVERIFY2(exitedWithZero(status), qPrintable(QString::number(status)));

    const QByteArray newClient = readBytes(client);
    QCOMPARE(readBytes(target), newClient);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    QCOMPARE(QString::number(st.st_mode & 07777, 8), QStringLiteral("755"));
    QCOMPARE(
        LogFile::messages(),
        (QStringList{m_old, QStringLiteral("Finish download,current file md5=") + md5Of(newClient),
                     QStringLiteral("Update success.Current Version:1.0.0.1"), kSeparator}));
    // Nothing else beside it: no temporary copy.
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{targetName});
}

void TestUpdateFinish::refusedCopyBecomesNormalStart_data()
{
    QTest::addColumn<QString>("commandLine"); // %T: the target, %D: the downloaded client
    QTest::addColumn<bool>("targetRuns");
    QTest::addColumn<int>("error");

    QTest::newRow("nothing after -d") << QStringLiteral("-d ") << false << ENOENT;
    QTest::newRow("quoted target") << QStringLiteral("-d \"%T\"") << false << ENOENT;
    QTest::newRow("target running") << QStringLiteral("-d %T") << true << ETXTBSY;
    QTest::newRow("own file as target") << QStringLiteral("-d %D") << false << ETXTBSY;
}

void TestUpdateFinish::refusedCopyBecomesNormalStart()
{
    QFETCH(QString, commandLine);
    QFETCH(bool, targetRuns);
    QFETCH(int, error);

    const QString downloaded = download(builtBinary(QStringLiteral("corvalin")));
    QVERIFY(!downloaded.isEmpty());
    const QByteArray downloadedBytes = readBytes(downloaded);
    // An installed client that keeps running while the update is tried.
    const QString target = m_work + QStringLiteral("/installed/corval");
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), target));
    const QByteArray targetBytes = readBytes(target);
    QProcess running;
    if (targetRuns) {
        running.start(target, {QStringLiteral("600")});
        QVERIFY(running.waitForStarted(10000));
    }

    commandLine.replace(QStringLiteral("%T"), target).replace(QStringLiteral("%D"), downloaded);
    const QString quotedTarget = m_work + QStringLiteral("/\""); // where a quoted path leads
    RawChild child(downloaded, commandLine, m_work);
    QVERIFY(child.started());

    const QStringList expected{
        m_old, QStringLiteral("Update failure.Error Code:") + QString::number(error), kSeparator};
    QTRY_COMPARE_WITH_TIMEOUT(LogFile::messages(), expected, 30000);
    // It goes on as a normal start, which may still run: end it, but it must not have crashed.
    const int status = child.stop();
    QVERIFY2(endedCleanly(status), qPrintable(QString::number(status)));
    QCOMPARE(LogFile::messages(), expected);

    QCOMPARE(readBytes(target), targetBytes);
    QCOMPARE(readBytes(downloaded), downloadedBytes);
    QVERIFY(!QFileInfo::exists(quotedTarget));
    // No temporary copy is left beside the target.
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("corval")});
    if (targetRuns) {
        running.kill();
        running.waitForFinished(10000);
    }
}

void TestUpdateFinish::exceptionIsLoggedAndReturns()
{
    const QString longMessage = QStringLiteral("disk ") + QString(400, u'x');
    QString copiedFrom;
    finishUpdate(QStringLiteral("/nowhere/corval"),
                 [&](const QString& source, const QString&) -> int {
                     copiedFrom = source;
                     throw std::runtime_error(longMessage.toStdString());
                 });
    QCOMPARE(copiedFrom, QCoreApplication::applicationFilePath());
    // The message comes through a buffer of 255 characters, terminator included.
    QCOMPARE(LogFile::messages(), (QStringList{m_old, QStringLiteral("Try Commond -d Exception"),
                                               longMessage.left(254)}));

    // A refused copy also returns, with the error number the copy gave.
    finishUpdate(QStringLiteral("/nowhere/corval"),
                 [](const QString&, const QString&) { return EACCES; });
    QCOMPARE(LogFile::messages().mid(3),
             (QStringList{QStringLiteral("Update failure.Error Code:") + QString::number(EACCES),
                          kSeparator}));
}

QTEST_GUILESS_MAIN(TestUpdateFinish)
#include "tst_updatefinish.moc"
