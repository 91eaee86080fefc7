#include "elfbuilder.h"
#include "support/processwait.h"
#include "support/testfiles.h"
#include "support/testhome.h"
#include "update/fileversion.h"
#include "update/versionrecord.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using VersionRecord::Translation;

const QString kNone = QString::fromUtf16(kNoVersionText);

QByteArray record(const QList<Translation>& translations)
{
    return VersionRecord::encode(translations);
}

QByteArray oneTranslation(const QString& text)
{
    return record({{VersionRecord::kLanguage, VersionRecord::kCodePage, text}});
}

QByteArray elf(const QByteArray& contents, bool is64 = true, bool bigEndian = false)
{
    ElfBuilder b;
    b.contents = contents;
    b.is64 = is64;
    b.bigEndian = bigEndian;
    return b.build();
}

} // namespace

class TestFileVersion final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void builtExecutableCarriesProjectVersion();
    void versionText_data();
    void versionText();
    void sectionEditedWithBinutils_data();
    void sectionEditedWithBinutils();
    void everyTruncationIsRefused();
    void randomMutationsStayInsideTheFile();

private:
    QString fixture(const QString& name, const QByteArray& bytes);

    QTemporaryDir m_dir;
};

void TestFileVersion::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestFileVersion::fixture(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    if (!writeBytes(path, bytes))
        return {};
    return path;
}

void TestFileVersion::builtExecutableCarriesProjectVersion()
{
    QCOMPARE(fileVersionText(builtBinary(QStringLiteral("corvalin"))), QStringLiteral("1.0.0.1"));
    // This test program has no record of its own.
    QCOMPARE(fileVersionText(QCoreApplication::applicationFilePath()), kNone);
}

void TestFileVersion::versionText_data()
{
    QTest::addColumn<QByteArray>("bytes"); // written to a file; null: no file at all
    QTest::addColumn<QString>("expected");

    const QByteArray standard = oneTranslation(QStringLiteral("1.0.0.1"));
    QTest::newRow("no file") << QByteArray() << QString();
    QTest::newRow("text file") << QByteArray("1.0.0.1\n") << kNone;
    QTest::newRow("empty file") << QByteArray("") << kNone;
    QTest::newRow("ELF header only") << elf(standard).left(64) << kNone;
    QTest::newRow("64-bit little-endian") << elf(standard) << QStringLiteral("1.0.0.1");
    QTest::newRow("32-bit little-endian") << elf(standard, false) << QStringLiteral("1.0.0.1");
    QTest::newRow("64-bit big-endian") << elf(standard, true, true) << QStringLiteral("1.0.0.1");
    QTest::newRow("32-bit big-endian") << elf(standard, false, true) << QStringLiteral("1.0.0.1");
    {
        ElfBuilder b;
        b.contents = standard;
        b.extendedCounts = true;
        QTest::newRow("counts kept in section 0") << b.build() << QStringLiteral("1.0.0.1");
        b.sectionName = ".corvalin.versions";
        QTest::newRow("longer section name") << b.build() << kNone;
        b.sectionName = ".corvalin.versio";
        QTest::newRow("shorter section name") << b.build() << kNone;
        b.sectionName = ".corvalin.version";
        b.sectionType = 8; // NOBITS: named, but nothing in the file
        QTest::newRow("section without file contents") << b.build() << kNone;
    }
    QTest::newRow("no translation") << elf(record({})) << QString();
    QTest::newRow("two translations run together")
        << elf(record({{0x0804, 0x04b0, QStringLiteral("1.0.0.1")},
                       {0x0409, 0x04b0, QStringLiteral("2.3.4.5")}}))
        << QStringLiteral("1.0.0.12.3.4.5");
    QTest::newRow("translation with empty text")
        << elf(record({{0x0804, 0x04b0, QString()}, {0x0409, 0x04b0, QStringLiteral("9")}}))
        << QStringLiteral("9");
    QTest::newRow("text ends at NUL")
        << elf(oneTranslation(QStringLiteral("1.2\u0000junk"))) << QStringLiteral("1.2");
    QTest::newRow("non-ASCII text")
        << elf(oneTranslation(QStringLiteral("版本 1"))) << QStringLiteral("版本 1");
    QByteArray badMagic = standard;
    badMagic[0] = 'X';
    QTest::newRow("wrong magic") << elf(badMagic) << kNone;
    QTest::newRow("record cut in its text") << elf(standard.chopped(2)) << kNone;
    QTest::newRow("record cut in its entries") << elf(standard.left(14)) << kNone;
    QByteArray hugeCount = standard;
    hugeCount[7] = char(0xff);
    QTest::newRow("count beyond the record") << elf(hugeCount) << kNone;
    QByteArray oddLength = standard;
    oddLength[16] = 13;
    QTest::newRow("odd text length") << elf(oddLength) << kNone;
    QByteArray farOffset = standard;
    farOffset[15] = char(0x7f);
    QTest::newRow("text offset far outside") << elf(farOffset) << kNone;
}

void TestFileVersion::versionText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
    const QString path = bytes.isNull() ? m_dir.filePath(name) : fixture(name, bytes);
    QVERIFY(!path.isEmpty());
    QCOMPARE(fileVersionText(path), expected);
}

void TestFileVersion::sectionEditedWithBinutils_data()
{
    QTest::addColumn<QStringList>("objcopyArgs"); // %R: a file holding the replacement record
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QString>("expected");

    QTest::newRow("section removed")
        << QStringList{QStringLiteral("--remove-section=.corvalin.version")} << QByteArray()
        << kNone;
    QTest::newRow("two translations")
        << QStringList{QStringLiteral("--update-section"), QStringLiteral(".corvalin.version=%R")}
        << record({{0x0804, 0x04b0, QStringLiteral("1.0.0.1")},
                   {0x0409, 0x04e4, QStringLiteral("1.0.0.2")}})
        << QStringLiteral("1.0.0.11.0.0.2");
    QTest::newRow("no translation")
        << QStringList{QStringLiteral("--update-section"), QStringLiteral(".corvalin.version=%R")}
        << record({}) << QString();
    QTest::newRow("record truncated to its header")
        << QStringList{QStringLiteral("--update-section"), QStringLiteral(".corvalin.version=%R")}
        << oneTranslation(QStringLiteral("1.0.0.1")).left(8) << kNone;
}

void TestFileVersion::sectionEditedWithBinutils()
{
    QFETCH(QStringList, objcopyArgs);
    QFETCH(QByteArray, replacement);
    QFETCH(QString, expected);

    const QString objcopy = QStandardPaths::findExecutable(QStringLiteral("objcopy"));
    if (objcopy.isEmpty())
        QSKIP("objcopy (binutils) is not installed");
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
    const QString recordFile = fixture(tag + QStringLiteral(".rec"), replacement);
    const QString copy = m_dir.filePath(tag + QStringLiteral(".elf"));
    QFile::remove(copy);
    QVERIFY(QFile::copy(builtBinary(QStringLiteral("corvalin")), copy));

    QStringList args;
    for (QString a : objcopyArgs)
        args << a.replace(QStringLiteral("%R"), recordFile);
    args << copy;
    QProcess p;
    p.start(objcopy, args);
    QVERIFY(hasEnded(p, 30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());

    QCOMPARE(fileVersionText(copy), expected);
}

void TestFileVersion::everyTruncationIsRefused()
{
    // The section table comes last, so every proper prefix loses some of it.
    for (const bool is64 : {true, false}) {
        const QByteArray whole = elf(oneTranslation(QStringLiteral("1.0.0.1")), is64);
        const QString path = m_dir.filePath(QStringLiteral("truncated"));
        QVERIFY(writeBytes(path, whole));
        QCOMPARE(fileVersionText(path), QStringLiteral("1.0.0.1"));
        for (qsizetype n = 0; n < whole.size(); ++n) {
            QVERIFY(writeBytes(path, whole.left(n)));
            const QString text = fileVersionText(path);
            if (text != kNone)
                QFAIL(
                    qPrintable(QStringLiteral("prefix of %1 bytes gave \"%2\"").arg(n).arg(text)));
        }
    }
}

void TestFileVersion::randomMutationsStayInsideTheFile()
{
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("mutation seed %u", seed);
    QRandomGenerator random(seed);
    const QByteArray base32 =
        elf(record({{1, 2, QStringLiteral("1.0.0.1")}, {3, 4, QStringLiteral("x")}}), false);
    const QByteArray base64 =
        elf(record({{1, 2, QStringLiteral("1.0.0.1")}, {3, 4, QStringLiteral("x")}}));
    const QString path = m_dir.filePath(QStringLiteral("mutant"));
    for (int round = 0; round < 6000; ++round) {
        QByteArray bytes = round % 2 ? base32 : base64;
        const int edits = 1 + random.bounded(8);
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = random.bounded(bytes.size());
            switch (random.bounded(4)) {
            case 0: // one random byte
                bytes[at] = char(random.bounded(256));
                break;
            case 1: // an extreme value where a number may sit
                bytes[at] = char(random.bounded(2) ? 0xff : 0x00);
                break;
            case 2: // a bit flip
                bytes[at] = char(bytes.at(at) ^ (1 << random.bounded(8)));
                break;
            default: // cut the file short
                bytes.truncate(at);
                break;
            }
            if (bytes.isEmpty())
                break;
        }
        QVERIFY(writeBytes(path, bytes));
        const QString text = fileVersionText(path);
        // Whatever the mutation, the text can only come from bytes inside the file.
        if (text != kNone && text.size() * 2 > bytes.size())
            QFAIL(qPrintable(QStringLiteral("round %1 read %2 characters from %3 bytes")
                                 .arg(round)
                                 .arg(text.size())
                                 .arg(bytes.size())));
    }
}

QTEST_GUILESS_MAIN(TestFileVersion)
#include "tst_fileversion.moc"
