#include "platform/filecopy.h"
#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

namespace {

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestFileCopy final : public QObject
{
    Q_OBJECT

private slots:
    void replacesTargetWithSourceMode();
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

    QCOMPARE(Platform::copyFileOver(src, dst), 0);
    QCOMPARE(readBytes(dst), payload);
    QVERIFY(QFileInfo(dst).isExecutable());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A missing target is simply created.
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    QCOMPARE(Platform::copyFileOver(src, fresh), 0);
    QCOMPARE(readBytes(fresh), payload);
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
    QCOMPARE(Platform::copyFileOver(src, running), ETXTBSY);
    QCOMPARE(readBytes(running), readBytes(QStringLiteral("/bin/sleep")));
    sleeper.kill();
    sleeper.waitForFinished();
    QCOMPARE(Platform::copyFileOver(src, running), 0);
}

void TestFileCopy::refusesRunningExecutableItself()
{
    const QString self = Platform::executablePath();
    QVERIFY(QFile::exists(self));
    QCOMPARE(Platform::copyFileOver(self, self), ETXTBSY);
}

void TestFileCopy::failuresLeaveTargetAndNoTemporaryFile()
{
    QTemporaryDir dir;
    const QString dst = dir.filePath(QStringLiteral("target"));
    QVERIFY(writeBytes(dst, "keep"));
    QCOMPARE(Platform::copyFileOver(dir.filePath(QStringLiteral("no-source")), dst), ENOENT);
    QVERIFY(Platform::copyFileOver(dir.path(), dst) != 0);
    QCOMPARE(Platform::copyFileOver(dst, dir.path()), EISDIR);
    QCOMPARE(Platform::copyFileOver(dst, QString()), ENOENT);
    QCOMPARE(Platform::copyFileOver(dst, dir.filePath(QStringLiteral("no/such/dir/x"))), ENOENT);
    QCOMPARE(readBytes(dst), QByteArray("keep"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("target")});
}

QTEST_GUILESS_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
