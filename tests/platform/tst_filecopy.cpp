#include "platform/filecopy.h"
#include "platform/process.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

class TestFileCopy final : public QObject
{
    Q_OBJECT

private slots:
    void replacesTargetWithSourceMode();
    void copyIsWritableByItsOwnerOnly_data();
    void copyIsWritableByItsOwnerOnly();
    void longTargetName_data();
    void longTargetName();
    void refusesRunningTarget();
    void refusesRunningExecutableItself();
    void failuresLeaveTargetAndNoTemporaryFile();
};

void TestFileCopy::replacesTargetWithSourceMode()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("new client"));
    const QString dst = dir.filePath(QStringLiteral("installed client"));
    QByteArray payload(300 * 1024, 'x');
    payload[12345] = 'y';
    QVERIFY(writeBytes(src, payload));
    QVERIFY(QFile::setPermissions(src, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeBytes(dst, "old"));

    QVERIFY(Platform::copyFileOver(src, dst).ok());
    QCOMPARE(readBytes(dst), payload);
    QVERIFY(QFileInfo(dst).isExecutable());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A missing target is simply created.
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    QVERIFY(Platform::copyFileOver(src, fresh).ok());
    QCOMPARE(readBytes(fresh), payload);
}

void TestFileCopy::copyIsWritableByItsOwnerOnly_data()
{
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("copyMode");
    QTest::newRow("writable by everyone") << 0777 << 0755;
    QTest::newRow("writable by the group") << 0775 << 0755;
    QTest::newRow("writable by others only") << 0557 << 0555;
    QTest::newRow("set-id and sticky bits") << 07755 << 0755;
    QTest::newRow("owner only") << 0700 << 0700;
    QTest::newRow("read-only") << 0444 << 0444;
}

void TestFileCopy::copyIsWritableByItsOwnerOnly()
{
    QFETCH(int, sourceMode);
    QFETCH(int, copyMode);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("downloaded"));
    const QString dst = dir.filePath(QStringLiteral("installed"));
    QVERIFY(writeBytes(src, "client"));
    QCOMPARE(::chmod(QFile::encodeName(src).constData(), mode_t(sourceMode)), 0);
    // Over an existing file and onto a new one alike.
    QVERIFY(writeBytes(dst, "old"));
    for (const QString& target : {dst, dir.filePath(QStringLiteral("fresh"))}) {
        QVERIFY(Platform::copyFileOver(src, target).ok());
        QCOMPARE(readBytes(target), QByteArray("client"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(QString::number(st.st_mode & 07777, 8), QString::number(copyMode, 8));
    }
    // The source keeps its own mode.
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(src).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), sourceMode);
}

void TestFileCopy::longTargetName_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("248 bytes") << 248;
    QTest::newRow("255 bytes, the longest name") << 255;
}

void TestFileCopy::longTargetName()
{
    QFETCH(int, length);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    QVERIFY(writeBytes(src, "new"));
    const QString dst = dir.filePath(QString(length, u'n'));
    QVERIFY(Platform::copyFileOver(src, dst).ok());
    QCOMPARE(readBytes(dst), QByteArray("new"));
    QVERIFY(writeBytes(src, "newer"));
    QVERIFY(Platform::copyFileOver(src, dst).ok());
    QCOMPARE(readBytes(dst), QByteArray("newer"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestFileCopy::refusesRunningTarget()
{
    QTemporaryDir dir;
    const QString running = dir.filePath(QStringLiteral("sleeper"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), running));
    QProcess sleeper;
    sleeper.start(running, {QStringLiteral("30")});
    QVERIFY(sleeper.waitForStarted());

    const QString src = dir.filePath(QStringLiteral("src"));
    QVERIFY(writeBytes(src, "new"));
    QCOMPARE(Platform::copyFileOver(src, running).error().kind, ETXTBSY);
    QCOMPARE(readBytes(running), readBytes(QStringLiteral("/bin/sleep")));
    sleeper.kill();
    sleeper.waitForFinished();
    QVERIFY(Platform::copyFileOver(src, running).ok());
}

void TestFileCopy::refusesRunningExecutableItself()
{
    const QString self = Platform::executablePath();
    QVERIFY(QFile::exists(self));
    QCOMPARE(Platform::copyFileOver(self, self).error().kind, ETXTBSY);
}

void TestFileCopy::failuresLeaveTargetAndNoTemporaryFile()
{
    QTemporaryDir dir;
    const QString dst = dir.filePath(QStringLiteral("target"));
    QVERIFY(writeBytes(dst, "keep"));
    QCOMPARE(Platform::copyFileOver(dir.filePath(QStringLiteral("no-source")), dst).error().kind,
             ENOENT);
    QVERIFY(!Platform::copyFileOver(dir.path(), dst).ok());
    QCOMPARE(Platform::copyFileOver(dst, dir.path()).error().kind, EISDIR);
    QCOMPARE(Platform::copyFileOver(dst, QString()).error().kind, ENOENT);
    QCOMPARE(
        Platform::copyFileOver(dst, dir.filePath(QStringLiteral("no/such/dir/x"))).error().kind,
        ENOENT);
    QCOMPARE(readBytes(dst), QByteArray("keep"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("target")});
}

QTEST_GUILESS_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
