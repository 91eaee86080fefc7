#include "platform/profile.h"
#include "support/testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Platform;

namespace {

// The default settings file the installation unpacks: 160 bytes, CR LF after every line.
const QByteArray kDefaultFile = "[Info]\r\ncode=\r\npwd=\r\nrem=1\r\n[Setting]\r\nsoundoff=0\r\n"
                                "autostart=0\r\nautologin=0\r\nscreenshots=Ctrl+Shift+A\r\n"
                                "screentoggle=F10\r\nfullscreen=F11\r\n[Start]\r\nfirststart=1\r\n";

// A kibibyte figure of this process from /proc/self/status ("VmRSS", "VmHWM"); -1 when missing.
qint64 statusKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field + ':')))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts a new peak: the peak resident size becomes the present one. False where the system
// does not allow it (the peak then also holds what came before).
bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// How far the peak resident size rose above `baseKiB` since the last reset.
qint64 peakGrowthKiB(qint64 baseKiB)
{
    return statusKiB("VmHWM") - baseKiB;
}

} // namespace

class TestProfile final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaultFileReadsBack_data();
    void defaultFileReadsBack();
    void lookupRules_data();
    void lookupRules();
    void missingFileGivesDefault();
    void writeEdits_data();
    void writeEdits();
    void writeIntoMissingFolderLeavesNothing();
    void writeRefusesLineBreaks();
    void garbageNeverCrashes_data();
    void garbageNeverCrashes();
    void manyLinesKeepMemoryFlat_data();
    void manyLinesKeepMemoryFlat();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void TestProfile::init()
{
    m_file = m_dir.filePath(QStringLiteral("systemset.ini"));
    QFile::remove(m_file);
}

void TestProfile::defaultFileReadsBack_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("Info/code") << "Info"
                               << "code"
                               << "";
    QTest::newRow("Info/pwd") << "Info"
                              << "pwd"
                              << "";
    QTest::newRow("Info/rem") << "Info"
                              << "rem"
                              << "1";
    QTest::newRow("Setting/soundoff") << "Setting"
                                      << "soundoff"
                                      << "0";
    QTest::newRow("Setting/autostart") << "Setting"
                                       << "autostart"
                                       << "0";
    QTest::newRow("Setting/autologin") << "Setting"
                                       << "autologin"
                                       << "0";
    QTest::newRow("Setting/screenshots") << "Setting"
                                         << "screenshots"
                                         << "Ctrl+Shift+A";
    QTest::newRow("Setting/screentoggle") << "Setting"
                                          << "screentoggle"
                                          << "F10";
    QTest::newRow("Setting/fullscreen") << "Setting"
                                        << "fullscreen"
                                        << "F11";
    QTest::newRow("Start/firststart") << "Start"
                                      << "firststart"
                                      << "1";
    QTest::newRow("Setting/start absent") << "Setting"
                                          << "start"
                                          << "-1";
}

void TestProfile::defaultFileReadsBack()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCOMPARE(kDefaultFile.size(), 160);
    QVERIFY(writeBytes(m_file, kDefaultFile));
    QCOMPARE(Profile::readString(m_file, section, key, QStringLiteral("-1")), value);
}

void TestProfile::lookupRules_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("section case") << QByteArray("[Setting]\r\nstart=1001\r\n") << "setting"
                                  << "start"
                                  << "1001";
    QTest::newRow("key case") << QByteArray("[Setting]\r\nSTART=1001\r\n") << "Setting"
                              << "start"
                              << "1001";
    QTest::newRow("blanks around names and value")
        << QByteArray("  [ Setting ]  \r\n  start  =  1001  \r\n") << "Setting"
        << "start"
        << "1001";
    QTest::newRow("quotes removed") << QByteArray("[S]\r\nk=\"a b\"\r\n") << "S"
                                    << "k"
                                    << "a b";
    QTest::newRow("single quotes removed") << QByteArray("[S]\r\nk='a'\r\n") << "S"
                                           << "k"
                                           << "a";
    QTest::newRow("unmatched quote kept") << QByteArray("[S]\r\nk=\"a\r\n") << "S"
                                          << "k"
                                          << "\"a";
    QTest::newRow("LF only") << QByteArray("[S]\nk=v\n") << "S"
                             << "k"
                             << "v";
    QTest::newRow("no final line end") << QByteArray("[S]\r\nk=v") << "S"
                                       << "k"
                                       << "v";
    QTest::newRow("key in other section") << QByteArray("[A]\r\nk=1\r\n[B]\r\nx=2\r\n") << "B"
                                          << "k"
                                          << "default";
    QTest::newRow("first matching section wins")
        << QByteArray("[S]\r\na=1\r\n[S]\r\nk=2\r\n") << "S"
        << "k"
        << "default";
    QTest::newRow("first key wins") << QByteArray("[S]\r\nk=1\r\nk=2\r\n") << "S"
                                    << "k"
                                    << "1";
    QTest::newRow("value with equals") << QByteArray("[S]\r\nk=a=b\r\n") << "S"
                                       << "k"
                                       << "a=b";
    QTest::newRow("UTF-8 value") << QByteArray("[S]\r\nk=清理\r\n") << "S"
                                 << "k"
                                 << "清理";
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[S]\r\nk=v\r\n") << "S"
                                     << "k"
                                     << "v";
    QTest::newRow("line without equals ignored") << QByteArray("[S]\r\nk\r\n") << "S"
                                                 << "k"
                                                 << "default";
}

void TestProfile::lookupRules()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QVERIFY(writeBytes(m_file, content));
    QCOMPARE(Profile::readString(m_file, section, key, QStringLiteral("default")), expected);
}

void TestProfile::missingFileGivesDefault()
{
    QCOMPARE(Profile::readString(m_file, QStringLiteral("Setting"), QStringLiteral("start"),
                                 QStringLiteral("-1")),
             QStringLiteral("-1"));
    // Trailing blanks of a default are dropped, as the platform's profile reader does.
    QCOMPARE(Profile::readString(m_file, QStringLiteral("S"), QStringLiteral("k"),
                                 QStringLiteral("x  ")),
             QStringLiteral("x"));
}

void TestProfile::writeEdits_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("replace value, rest byte for byte")
        << QByteArray("; note\r\n[Setting]\r\n  soundoff = 0 \r\nstart=-1\r\nx=1\n[Start]\r\n")
        << "setting"
        << "START"
        << "1001"
        << QByteArray("; note\r\n[Setting]\r\n  soundoff = 0 \r\nstart=1001\r\nx=1\n[Start]\r\n");
    QTest::newRow("new key after section's last entry")
        << QByteArray("[Setting]\r\na=1\r\n\r\n[Start]\r\nfirststart=1\r\n") << "Setting"
        << "start"
        << "1001"
        << QByteArray("[Setting]\r\na=1\r\nstart=1001\r\n\r\n[Start]\r\nfirststart=1\r\n");
    QTest::newRow("new section at the end")
        << QByteArray("[Info]\r\ncode=\r\n") << "Start"
        << "firststart"
        << "0" << QByteArray("[Info]\r\ncode=\r\n[Start]\r\nfirststart=0\r\n");
    QTest::newRow("file without final line end")
        << QByteArray("[Info]\r\ncode=") << "Start"
        << "firststart"
        << "0" << QByteArray("[Info]\r\ncode=\r\n[Start]\r\nfirststart=0\r\n");
    // Found by the fuzzer: a second CR made the header read as "[Info\r" on the next read.
    QTest::newRow("section header ending in a lone CR")
        << QByteArray("[Info\r") << "Info"
        << "code"
        << "u x" << QByteArray("[Info\r\ncode=u x\r\n");
    QTest::newRow("last entry ending in a lone CR")
        << QByteArray("[Info]\r\ncode=\r") << "Start"
        << "firststart"
        << "0" << QByteArray("[Info]\r\ncode=\r\n[Start]\r\nfirststart=0\r\n");
    // Found by the fuzzer: the decoder took a value's leading U+FEFF for a byte-order mark.
    QTest::newRow("value starting with U+FEFF")
        << QByteArray("[S]\r\n") << "S"
        << "k" << QString(QChar(0xFEFF)) + QStringLiteral("v")
        << QByteArray("[S]\r\nk=\xEF\xBB\xBFv\r\n");
    QTest::newRow("new file") << QByteArray() << "Setting"
                              << "start"
                              << "1001" << QByteArray("[Setting]\r\nstart=1001\r\n");
    QTest::newRow("default file, firststart cleared")
        << kDefaultFile << "Start"
        << "firststart"
        << "0" << QByteArray(kDefaultFile).replace("firststart=1", "firststart=0");
}

void TestProfile::writeEdits()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    if (!before.isEmpty())
        QVERIFY(writeBytes(m_file, before));
    QVERIFY(Profile::writeString(m_file, section, key, value));
    QCOMPARE(readBytes(m_file), after);
    QCOMPARE(Profile::readString(m_file, section, key, QString()), value);
}

void TestProfile::writeIntoMissingFolderLeavesNothing()
{
    const QString path = m_dir.filePath(QStringLiteral("missing/res//systemset.ini"));
    QVERIFY(!Profile::writeString(path, QStringLiteral("Setting"), QStringLiteral("start"),
                                  QStringLiteral("1001")));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("missing"))));
}

void TestProfile::writeRefusesLineBreaks()
{
    QVERIFY(writeBytes(m_file, "[S]\r\nk=1\r\n"));
    QVERIFY(!Profile::writeString(m_file, QStringLiteral("S"), QStringLiteral("k"),
                                  QStringLiteral("2\r\n[Other]\r\nx=1")));
    QVERIFY(!Profile::writeString(m_file, QStringLiteral("S]\n[T"), QStringLiteral("k"),
                                  QStringLiteral("2")));
    QCOMPARE(readBytes(m_file), QByteArray("[S]\r\nk=1\r\n"));
}

void TestProfile::garbageNeverCrashes_data()
{
    QTest::addColumn<QByteArray>("content");

    QByteArray binary(64 * 1024, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919 + 13) & 0xFF);
    QTest::newRow("binary garbage") << binary;
    QTest::newRow("no line ends") << QByteArray(100000, '[');
    QTest::newRow("10 MB line") << QByteArray("[S]\r\nk=") + QByteArray(10 * 1024 * 1024, 'v');
    QTest::newRow("only line ends") << QByteArray(50000, '\n');
    QTest::newRow("lone CR") << QByteArray("[S]\rk=v\r");
}

void TestProfile::garbageNeverCrashes()
{
    QFETCH(QByteArray, content);
    QVERIFY(writeBytes(m_file, content));
    const QString value =
        Profile::readString(m_file, QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d"));
    if (content.startsWith("[S]\r\nk="))
        QCOMPARE(value.size(), content.size() - 7);
    QVERIFY(Profile::writeString(m_file, QStringLiteral("Setting"), QStringLiteral("start"),
                                 QStringLiteral("1001")));
    QCOMPARE(
        Profile::readString(m_file, QStringLiteral("Setting"), QStringLiteral("start"), QString()),
        QStringLiteral("1001"));
    QVERIFY(readBytes(m_file).startsWith(content.left(1000)));
}

void TestProfile::manyLinesKeepMemoryFlat_data()
{
    QTest::addColumn<QByteArray>("head");   // before the blank lines
    QTest::addColumn<QByteArray>("middle"); // what the write puts right after the head
    QTest::addColumn<QByteArray>("tail");   // what it puts after the blank lines

    QTest::newRow("only blank lines")
        << QByteArray() << QByteArray() << QByteArray("[Setting]\r\nstart=1001\r\n");
    QTest::newRow("section above the blank lines")
        << QByteArray("[Setting]\r\na=1\r\n") << QByteArray("start=1001\r\n") << QByteArray();
}

// A settings file of 64 MB of blank lines (32 million lines): reading and writing it keep as
// much memory as a few lines, not a record per line.
void TestProfile::manyLinesKeepMemoryFlat()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, middle);
    QFETCH(QByteArray, tail);
    constexpr qint64 kBlank = 64 * 1024 * 1024;
    // Far below the file's size; a record per line would take gigabytes.
    constexpr qint64 kAllowedKiB = 8 * 1024;

    {
        QFile out(m_file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write(head) == head.size());
        QByteArray block;
        for (int i = 0; i < 512 * 1024; ++i)
            block.append("\r\n");
        for (qint64 done = 0; done < kBlank; done += block.size())
            QVERIFY(out.write(block) == block.size());
    }

    const bool reset = resetPeakMemory();
    const qint64 base = statusKiB("VmRSS");
    QVERIFY(base > 0);
    QCOMPARE(Profile::readString(m_file, QStringLiteral("Setting"), QStringLiteral("start"),
                                 QStringLiteral("-1")),
             QStringLiteral("-1"));
    QVERIFY(Profile::writeString(m_file, QStringLiteral("Setting"), QStringLiteral("start"),
                                 QStringLiteral("1001")));
    // The value is at the file's end in one row: the reader went through all of it.
    QCOMPARE(
        Profile::readString(m_file, QStringLiteral("setting"), QStringLiteral("START"), QString()),
        QStringLiteral("1001"));
    const qint64 growth = peakGrowthKiB(base);
    qInfo("peak memory growth: %lld KiB for a %lld MiB file%s", growth, kBlank >> 20,
          reset ? "" : " (peak not reset)");
    QVERIFY2(growth < kAllowedKiB, qPrintable(QString::number(growth)));

    // Only the entry was added, where it belongs.
    QFile in(m_file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.size(), head.size() + middle.size() + kBlank + tail.size());
    QCOMPARE(in.read(head.size() + middle.size() + 4), QByteArray(head + middle + "\r\n\r\n"));
    QVERIFY(in.seek(in.size() - tail.size() - 4));
    QCOMPARE(in.readAll(), QByteArray("\r\n\r\n" + tail));
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
