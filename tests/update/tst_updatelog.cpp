#include "logfile.h"
#include "settings/settings.h"
#include "support/processwait.h"
#include "support/testhome.h"
#include "update/updatelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::tm makeTm(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

QByteArray utf16le(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    return bytes;
}

QString localLine(std::time_t when, const QString& message)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    return formatUpdateLogLine(&local, message);
}

} // namespace

class TestUpdateLog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void lineFormat_data();
    void lineFormat();
    void appendsUtf16LinesWithCrLf();
    void failsWithoutFolderOrFile_data();
    void failsWithoutFolderOrFile();
    void heldLogLosesTheLine();
    void concurrentWritersNeverInterleave();

private:
    TestHome m_home; // before anything asks for the per-user data folder
};

void TestUpdateLog::init()
{
    QVERIFY(m_home.isValid());
    QDir(userDataFolder()).removeRecursively();
}

void TestUpdateLog::lineFormat_data()
{
    QTest::addColumn<bool>("timeKnown");
    QTest::addColumn<QList<int>>("fields"); // year, month, day, hour, minute, second
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    QTest::newRow("single digits padded with spaces")
        << true << QList<int>{2019, 3, 5, 14, 7, 9} << QStringLiteral("hello")
        << QStringLiteral("2019- 3- 5 14: 7: 9 : \tUpdateModule\thello");
    QTest::newRow("January and midnight")
        << true << QList<int>{2024, 1, 1, 0, 0, 0} << QStringLiteral("x")
        << QStringLiteral("2024- 1- 1  0: 0: 0 : \tUpdateModule\tx");
    QTest::newRow("two-digit fields unpadded")
        << true << QList<int>{2031, 12, 31, 23, 59, 59} << QString()
        << QStringLiteral("2031-12-31 23:59:59 : \tUpdateModule\t");
    QTest::newRow("message kept as given")
        << true << QList<int>{2020, 10, 10, 10, 10, 10} << QStringLiteral("更新\t100% %s %d\\n")
        << QStringLiteral("2020-10-10 10:10:10 : \tUpdateModule\t更新\t100% %s %d\\n");
    QTest::newRow("local time unknown") << false << QList<int>{} << QStringLiteral("m")
                                        << QStringLiteral(" 0- 0- 0 -1:-1:-1 : \tUpdateModule\tm");
}

void TestUpdateLog::lineFormat()
{
    QFETCH(bool, timeKnown);
    QFETCH(QList<int>, fields);
    QFETCH(QString, message);
    QFETCH(QString, expected);

    std::tm t{};
    if (timeKnown)
        t = makeTm(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
    QCOMPARE(formatUpdateLogLine(timeKnown ? &t : nullptr, message), expected);
}

void TestUpdateLog::appendsUtf16LinesWithCrLf()
{
    QVERIFY(LogFile::makeFolder());
    // A zone far from UTC and off the hour, so that UTC stamps cannot pass for local ones.
    const QByteArray oldZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "<+0930>-9:30");
    ::tzset();
    const auto restoreZone = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", oldZone);
        else
            qunsetenv("TZ");
        ::tzset();
    });
    const QString first = QStringLiteral("Update success.Current Version:1.0.0.1");
    const QString second = QStringLiteral("版本检查");

    const std::time_t before = std::time(nullptr);
    QVERIFY(writeUpdateLog(first).ok());
    const std::time_t between = std::time(nullptr);
    QVERIFY(writeUpdateLog(second).ok());
    const std::time_t after = std::time(nullptr);

    const QByteArray bytes = LogFile::bytes();
    // No byte-order mark: the file starts with the year's first digit.
    QVERIFY(bytes.startsWith(QByteArray("2\0", 2)) || bytes.startsWith(QByteArray(" \0", 2)));
    QVERIFY(bytes.endsWith(QByteArray("\x0d\x00\x0a\x00", 4)));

    // The stamp is the local time of the write, so it is one of the seconds around it.
    bool matched = false;
    for (const std::time_t one : {before, between})
        for (const std::time_t two : {between, after})
            matched = matched || bytes == utf16le(localLine(one, first) + QStringLiteral("\r\n") +
                                                  localLine(two, second) + QStringLiteral("\r\n"));
    QVERIFY2(matched, qPrintable(LogFile::text()));
}

void TestUpdateLog::failsWithoutFolderOrFile_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("no data folder") << QString();
    QTest::newRow("data folder without res") << QStringLiteral("data");
    QTest::newRow("log is a folder") << QStringLiteral("folder");
}

void TestUpdateLog::failsWithoutFolderOrFile()
{
    QFETCH(QString, obstacle);

    if (obstacle == u"data")
        QVERIFY(QDir().mkpath(userDataFolder()));
    if (obstacle == u"folder")
        QVERIFY(QDir().mkpath(updateLogPath()));
    QVERIFY(!writeUpdateLog(QStringLiteral("lost")).ok());
    // Nothing is created on the way.
    QCOMPARE(QFileInfo::exists(QFileInfo(updateLogPath()).absolutePath()), obstacle == u"folder");
    QCOMPARE(QFileInfo(updateLogPath()).isFile(), false);
}

void TestUpdateLog::heldLogLosesTheLine()
{
    QVERIFY(LogFile::makeFolder());
    QVERIFY(writeUpdateLog(QStringLiteral("before")).ok());
    const QByteArray held = LogFile::bytes();

    const QByteArray path = QFile::encodeName(updateLogPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QVERIFY(!writeUpdateLog(QStringLiteral("while held")).ok());
    QCOMPARE(LogFile::bytes(), held);

    // A writer in another process fails the same way.
    QProcess other;
    other.start(QStringLiteral(LOGWRITER_PATH), {QStringLiteral("3"), QStringLiteral("other")});
    QVERIFY(hasEnded(other, 30000));
    QCOMPARE(other.exitCode(), 0);
    QCOMPARE(other.readAllStandardOutput().trimmed(), QByteArray("0"));
    QCOMPARE(LogFile::bytes(), held);

    ::close(fd);
    QVERIFY(writeUpdateLog(QStringLiteral("after")).ok());
    QCOMPARE(LogFile::messages(), (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
}

void TestUpdateLog::concurrentWritersNeverInterleave()
{
    QVERIFY(LogFile::makeFolder());
    // Long lines, so that unguarded writes would be split and mixed.
    const QString a = QString(3000, u'A') + QStringLiteral("甲");
    const QString b = QString(3000, u'B') + QStringLiteral("乙");
    const QString count = QStringLiteral("400");

    QProcess first;
    QProcess second;
    first.start(QStringLiteral(LOGWRITER_PATH), {count, a});
    second.start(QStringLiteral(LOGWRITER_PATH), {count, b});
    QVERIFY(hasEnded(first, 120000));
    QVERIFY(hasEnded(second, 120000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);
    const int writtenA = first.readAllStandardOutput().trimmed().toInt();
    const int writtenB = second.readAllStandardOutput().trimmed().toInt();
    QVERIFY(writtenA > 0 && writtenB > 0);

    // Every line is whole and every line reported as written is there; the others were lost.
    const QStringList messages = LogFile::messages();
    QCOMPARE(messages.count(a), writtenA);
    QCOMPARE(messages.count(b), writtenB);
    QCOMPARE(messages.size(), writtenA + writtenB);
}

QTEST_GUILESS_MAIN(TestUpdateLog)
#include "tst_updatelog.moc"
