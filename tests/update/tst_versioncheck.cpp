/*
 * Runs the client's version check against a throwaway data folder and judges it by what it leaves
 * behind: the log's size and lines, and the temporary client in the cache folder. The check runs
 * either inside this program, which has no version record, or in the miniature client started as a
 * child, which has one. Both append to the same log, and init() resets it before each test, so the
 * tests can compare exact lists of messages.
 */
#include "logfile.h"
#include "platform/folders.h"
#include "settings/settings.h"
#include "support/testfiles.h"
#include "support/testhome.h"
#include "update/fileversion.h"
#include "update/updatelog.h"
#include "update/versioncheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

const QString kBase = QStringLiteral("http://127.0.0.1:9/update");
const QString kQuery = QStringLiteral("getClientVersion.php?p=9211&g=corval&v=");

QString leftoverPath()
{
    return Platform::appDataFolder() + QStringLiteral("/cache/tervoxcorvaltmp.exe");
}

// Runs the miniature client, started as `program`, through its version check.
bool runCheckIn(const QString& program)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set only in the child's copy of the environment, which also passes on the update address set
    // in initTestCase().
    env.insert(QStringLiteral("UPDATE_PROBE_CHECK"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(program, {});
    // False also when the program cannot be started, crashes or takes over 30 seconds.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestVersionCheck final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sizeLimit_data();
    void sizeLimit();
    void logsAddressWithOwnVersion();
    void removesLeftoverTemporaryClient();
    void keepsLeftoverThatIsRunning();
    void silentWithoutDataFolder();

private:
    TestHome m_home;
};

void TestVersionCheck::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("CORVALIN_UPDATE_URL", kBase.toUtf8());
}

void TestVersionCheck::init()
{
    QDir(Platform::appDataFolder()).removeRecursively();
    QVERIFY(LogFile::makeFolder());
}

void TestVersionCheck::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("deleted");

    // The limit itself is still allowed: only a larger log is deleted.
    QTest::newRow("one byte over the limit") << kUpdateLogLimit + 1 << true;
    QTest::newRow("exactly the limit") << kUpdateLogLimit << false;
    QTest::newRow("small") << qint64(2) << false;
    // Wider than 32 bits: the low half alone would look small.
    QTest::newRow("over 4 GiB") << (qint64(1) << 32) + 10 << true;
}

void TestVersionCheck::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, deleted);

    {
        // The inner block closes the file, so its two bytes and new size are on disk before the
        // check looks at it.
        QFile log(updateLogPath());
        QVERIFY(log.open(QIODevice::WriteOnly));
        QVERIFY(log.write("o\0", 2) == 2);
        QVERIFY(log.resize(size)); // sparse beyond the first bytes
    }
    checkClientVersion();

    const QString expected = kBase + u'/' + kQuery + QString::fromUtf16(kNoVersionText);
    const QByteArray bytes = LogFile::bytes();
    const QString text = LogFile::text();
    if (deleted) {
        // The check's own line starts a new file.
        QCOMPARE(LogFile::messages(), QStringList{expected});
    } else {
        // Every field of a line has a fixed width in this millennium.
        std::tm anyTime{};
        anyTime.tm_year = 2020 - 1900;
        anyTime.tm_mday = 1;
        // Two more characters for the line end, then two bytes for each. The stamp and label take
        // 36 characters and the address 85, so a line is (121 + 2) * 2 = 246 bytes, and the
        // "small" log grows from 2 to 248.
        const qint64 lineBytes = (formatUpdateLogLine(&anyTime, expected).size() + 2) * 2;
        QCOMPARE(bytes.size(), size + lineBytes);
        // The old content still leads the file, so the line was appended and nothing was
        // rewritten.
        QVERIFY(bytes.startsWith(QByteArray("o\0", 2)));
        QVERIFY(text.endsWith(u'\t' + expected + QStringLiteral("\r\n")));
    }
}

void TestVersionCheck::logsAddressWithOwnVersion()
{
    // This test program has no version record; the miniature client carries the real one.
    checkClientVersion();
    QVERIFY(runCheckIn(QStringLiteral(UPDATE_PROBE_PATH)));
    QCOMPARE(LogFile::messages(),
             (QStringList{kBase + u'/' + kQuery + QStringLiteral("None VerSion Supprot"),
                          kBase + u'/' + kQuery + QStringLiteral("1.0.0.1")}));
}

void TestVersionCheck::removesLeftoverTemporaryClient()
{
    // The cache folder is made when missing.
    checkClientVersion();
    QVERIFY(QFileInfo(Platform::appDataFolder() + QStringLiteral("/cache")).isDir());

    QVERIFY(writeBytes(leftoverPath(), "old client"));
    const QString neighbour = Platform::appDataFolder() + QStringLiteral("/cache/other.exe");
    QVERIFY(writeBytes(neighbour, "keep"));
    // Only the temporary client's own name is removed; another program in the same folder stays.
    checkClientVersion();
    QVERIFY(!QFileInfo::exists(leftoverPath()));
    QVERIFY(QFileInfo::exists(neighbour));
    QCOMPARE(LogFile::messages().size(), 2);
}

void TestVersionCheck::keepsLeftoverThatIsRunning()
{
    // A downloaded client whose hand-over failed runs on from the temporary file itself.
    QVERIFY(QDir().mkpath(Platform::appDataFolder() + QStringLiteral("/cache")));
    // copy() does not make folders, hence the mkpath() before it. It keeps the file's permissions,
    // so the copy can be started.
    QVERIFY(QFile::copy(QStringLiteral(UPDATE_PROBE_PATH), leftoverPath()));
    QVERIFY(runCheckIn(leftoverPath()));
    QVERIFY(QFileInfo::exists(leftoverPath()));
    // A single line: the child has checked, this process not yet.
    QCOMPARE(LogFile::messages(), QStringList{kBase + u'/' + kQuery + QStringLiteral("1.0.0.1")});

    // Once nothing runs it, the next check removes it.
    checkClientVersion();
    // runCheckIn() waited for the child to end, so the file is no longer in use here.
    QVERIFY(!QFileInfo::exists(leftoverPath()));
}

void TestVersionCheck::silentWithoutDataFolder()
{
    // Undoes part of init(): without the folder the check has nowhere to log, and it must not make
    // the folder itself.
    QVERIFY(QDir(userDataFolder()).removeRecursively());
    checkClientVersion();
    QVERIFY(!QFileInfo::exists(userDataFolder()));
    QVERIFY(!QFileInfo::exists(leftoverPath()));
}

QTEST_GUILESS_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
