/*
 * Builds small ZIP archives in memory, unpacks them into temporary folders and checks both the
 * reported outcome and what ends up on disk. An archive is opened from bytes, given a target
 * folder, asked for its member count and then unpacked member by member by index and cleaned name,
 * and the handle is closed at the end. Archives that cannot be opened give a null handle; later
 * failures come back as a kind of failure, which the tests compare as optional values. Each test
 * that unpacks makes its own temporary folder, so no files carry over between tests.
 */
#include "install/unzip.h"
#include "support/testfiles.h"
#include "testzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// A ZIP entry made on Unix keeps its file mode in the upper 16 bits of the external attributes,
// hence the shift. The lower bits hold the DOS flags.
constexpr quint32 kUnixSymlink = 0120777u << 16;

// What a call gave: nothing when it succeeded, else the kind of failure.
using Expected = std::optional<ZipFailure>;

// Reduces results of different value types to one comparable type, so a whole run can be checked
// against a single list.
template <typename T> Expected failureOf(const Platform::Result<T, ZipFailure>& result)
{
    return result ? Expected() : Expected(result.error().kind);
}

// Every member unpacked the way the installer does it: the cleaned name, results ignored.
QList<Expected> extractAll(const QByteArray& bytes, const QString& folder)
{
    QList<Expected> results;
    ZipArchive* archive = openArchiveFromMemory(bytes.constData(), bytes.size());
    // An archive that does not open gives an empty list, which callers notice because they check
    // the size or the full list.
    if (!archive)
        return results;
    static_cast<void>(setExtractFolder(archive, folder));
    // Index -1 asks about the archive as a whole; the `index` field of the answer is then the
    // number of members.
    const int count = memberInfo(archive, -1).valueOr({}).index;
    for (int i = 0; i < count; ++i)
        results.append(
            failureOf(extractMember(archive, i, memberInfo(archive, i).valueOr({}).name)));
    closeArchive(archive);
    return results;
}

} // namespace

class TestUnzip final : public QObject
{
    Q_OBJECT

private slots:
    void cleanMemberName_data();
    void cleanMemberName();
    void hostileMembersWriteNothingOutside();
    void linkInsideTheFolderIsNotFollowed();
    void attributesAndTimes();
    void existingFilesReplacedUnlessReadOnly();
    void damagedArchives_data();
    void damagedArchives();
    void badArguments();
};

void TestUnzip::cleanMemberName_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("clean");
    QTest::newRow("plain") << "systemset.ini"
                           << "systemset.ini";
    QTest::newRow("absolute") << "/etc/x"
                              << "etc/x";
    // The drive and the separator after it go, but the remaining backslashes are kept: cleaning
    // does not convert separators.
    QTest::newRow("drive and backslashes") << "C:\\dir\\x"
                                           << "dir\\x";
    QTest::newRow("drive then slashes") << "d://x"
                                        << "x";
    // Cleaning is not path resolution, which would give "a/c". Everything up to and including the
    // parent step is dropped, so "a/b/../c" becomes "c".
    QTest::newRow("inner parent step") << "a/b/../c"
                                       << "c";
    QTest::newRow("mixed separators") << "a\\../b"
                                      << "b";
    // Dropping through the first "/../" leaves "../x". That step has no separator before it, so it
    // stays and has to be refused at extraction.
    QTest::newRow("two steps leave a leading one") << "a/../../x"
                                                   << "../x";
    QTest::newRow("leading parent step stays") << "../x"
                                               << "../x";
    QTest::newRow("backslash parent step stays") << "..\\x"
                                                 << "..\\x";
    QTest::newRow("dots in names kept") << "a..b/..c"
                                        << "a..b/..c";
}

void TestUnzip::cleanMemberName()
{
    QFETCH(QString, raw);
    QFETCH(QString, clean);
    // The `::` is required: without it the name would find this test slot instead of the function
    // under test.
    QCOMPARE(::cleanMemberName(raw), clean);
}

void TestUnzip::hostileMembersWriteNothingOutside()
{
    QTemporaryDir dir;
    // The target lies two levels down so that an escaping file still lands where the tree listing
    // sees it. Resolved as written from here, "a\..\..\..\x" would reach the top of the temporary
    // folder.
    const QString res = dir.filePath("install/res");
    QVERIFY(QDir().mkpath(res));

    // A link member stores its target as its content, so unpacking it as a link would point to a
    // file outside the folder.
    TestZipMember link{"link", "/etc/passwd"};
    link.madeOnUnix = true;
    link.externalAttributes = kUnixSymlink;
    const QByteArray zip = makeTestZip({
        {"../x", "1"},
        {"/etc/x", "2"},
        {"..\\x", "3"},
        {"a/../../x", "4"},
        {"a\\..\\..\\..\\x", "5"},
        {"sub/./../../x", "6"},
        link,
        {"ok\\nested.txt", "7"},
    });
    QVERIFY(!zip.isEmpty());
    const QList<Expected> results = extractAll(zip, res);
    // Guards the indexed checks below, as the list is empty when the archive does not open.
    QCOMPARE(results.size(), 8);
    QCOMPARE(results[0], Expected(ZipFailure::Unsafe));
    QCOMPARE(results[2], Expected(ZipFailure::Unsafe));
    QCOMPARE(results[3], Expected(ZipFailure::Unsafe));
    QCOMPARE(results[6], Expected(ZipFailure::Unsafe));

    // The absolute name and the name whose clean-up drops all its steps land inside; whatever
    // still steps out is refused.
    QCOMPARE(fileTree(dir.path()),
             QStringList({"install", "install/res", "install/res/etc", "install/res/etc/x",
                          "install/res/ok", "install/res/ok/nested.txt", "install/res/x"}));
    // Each member has its own digit as content, which tells who wrote a file. "a\..\..\..\x" is
    // cut to "..\..\x" and then to "x", so "5" lands there; the later "6" must not replace it.
    QCOMPARE(readBytes(res + "/etc/x"), QByteArray("2"));
    QCOMPARE(readBytes(res + "/x"), QByteArray("5"));
    QCOMPARE(readBytes(res + "/ok/nested.txt"), QByteArray("7"));
}

void TestUnzip::linkInsideTheFolderIsNotFollowed()
{
    QTemporaryDir dir;
    const QString res = dir.filePath("res");
    const QString outside = dir.filePath("outside");
    QVERIFY(QDir().mkpath(res));
    QVERIFY(QDir().mkpath(outside));
    // The name "out/evil" has no parent step, so cleaning cannot catch it. The refusal has to come
    // from looking at what already exists on disk.
    QVERIFY(QFile::link(outside, res + "/out"));

    const QList<Expected> results = extractAll(makeTestZip({{"out/evil", "x"}}), res);
    QCOMPARE(results, QList<Expected>{ZipFailure::Unsafe});
    QVERIFY(fileTree(outside).isEmpty());
}

void TestUnzip::attributesAndTimes()
{
    QTemporaryDir dir;
    TestZipMember readOnly{"ro.txt", "read only"};
    readOnly.externalAttributes = ZipReadOnly | ZipArchiveBit;
    TestZipMember stamped{"stamped.txt", "stamped"};
    // Flags 0x3 announce the modification and access times, in that order. Creation would need the
    // next bit, so it falls back to the DOS time.
    stamped.localExtra = unixTimeExtra(0x3, {1000000000, 1100000000});
    const QByteArray zip = makeTestZip({{"plain.txt", "plain"}, readOnly, stamped});

    ZipArchive* archive = openArchiveFromMemory(zip.constData(), zip.size());
    QVERIFY(archive);
    const auto count = memberInfo(archive, -1);
    QVERIFY(count.ok());
    QCOMPARE(count->index, 3);
    // DOS times carry no zone and count in steps of two seconds, so an even second survives the
    // round trip exactly.
    const QDateTime dos(QDate(2020, 6, 15), QTime(12, 30, 10)); // local time

    const auto plain = memberInfo(archive, 0);
    QVERIFY(plain.ok());
    QCOMPARE(plain->name, QString("plain.txt"));
    QCOMPARE(plain->modified, dos);
    QCOMPARE(plain->created, dos);
    const auto readOnlyInfo = memberInfo(archive, 1);
    QVERIFY(readOnlyInfo.ok());
    QCOMPARE(readOnlyInfo->attributes & ZipReadOnly, quint32(ZipReadOnly));
    const auto stampedInfo = memberInfo(archive, 2);
    QVERIFY(stampedInfo.ok());
    QCOMPARE(stampedInfo->modified, QDateTime::fromSecsSinceEpoch(1000000000));
    QCOMPARE(stampedInfo->accessed, QDateTime::fromSecsSinceEpoch(1100000000));
    QCOMPARE(stampedInfo->created, dos); // not announced by the flags

    QVERIFY(setExtractFolder(archive, dir.path()).ok());
    for (int i = 0; i < 3; ++i)
        QVERIFY(extractMember(archive, i, memberInfo(archive, i).valueOr({}).name).ok());
    closeArchive(archive);

    QCOMPARE(QFileInfo(dir.filePath("plain.txt")).lastModified(), dos);
    QVERIFY(QFileInfo(dir.filePath("plain.txt")).permissions() & QFile::WriteOwner);
    QVERIFY(!(QFileInfo(dir.filePath("ro.txt")).permissions() & QFile::WriteOwner));
    QCOMPARE(readBytes(dir.filePath("ro.txt")), QByteArray("read only"));
    struct stat st;
    // The times are read before anything opens this file, since reading its content could move the
    // access time.
    QCOMPARE(::stat(QFile::encodeName(dir.filePath("stamped.txt")).constData(), &st), 0);
    QCOMPARE(qint64(st.st_mtime), qint64(1000000000));
    QCOMPARE(qint64(st.st_atime), qint64(1100000000));
}

void TestUnzip::existingFilesReplacedUnlessReadOnly()
{
    QTemporaryDir dir;
    auto put = [&](const QString& name, const QByteArray& data) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    put("writable.txt", "old");
    put("locked.txt", "old locked");
    // The folder itself stays writable, and on Unix that is enough to rename another file over
    // this one. The file's own mode therefore has to be respected explicitly.
    QVERIFY(QFile::setPermissions(dir.filePath("locked.txt"), QFile::ReadOwner | QFile::ReadUser));

    const QList<Expected> results = extractAll(
        makeTestZip({{"locked.txt", "new"}, {"writable.txt", "new"}, {"fresh.txt", "new"}}),
        dir.path());
    // The refused member comes first, showing that one failure does not stop those after it.
    QCOMPARE(results, QList<Expected>({ZipFailure::WriteFailed, Expected(), Expected()}));
    QCOMPARE(readBytes(dir.filePath("locked.txt")), QByteArray("old locked"));
    QCOMPARE(readBytes(dir.filePath("writable.txt")), QByteArray("new"));
    QCOMPARE(readBytes(dir.filePath("fresh.txt")), QByteArray("new"));
    // No temporary file is left behind.
    QCOMPARE(fileTree(dir.path()), QStringList({"fresh.txt", "locked.txt", "writable.txt"}));
}

void TestUnzip::damagedArchives_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("opens");

    const QByteArray good =
        makeTestZip({{"a.txt", QByteArray(4000, 'a') + "tail"}, {"b.txt", "bbbb"}});
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("not an archive") << QByteArray(300, 'x') << false;
    QTest::newRow("truncated") << good.left(good.size() / 2) << false;
    // The record that closes a ZIP takes at least 22 bytes, so cutting 30 removes it and the
    // directory can no longer be found.
    QTest::newRow("directory cut off") << good.left(good.size() - 30) << false;

    // Compressed data altered in place: the directory is fine, the member is not.
    QByteArray damaged = good;
    const qsizetype data = 30 + 5; // local header, then the name "a.txt"
    // XOR with a non-zero value changes every byte it touches, here offsets 35 to 44.
    for (qsizetype i = data; i < data + 10; ++i)
        damaged[i] = char(damaged[i] ^ 0x5a);
    QTest::newRow("damaged member") << damaged << true;
}

void TestUnzip::damagedArchives()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    {
        // The inner scope closes the file, so its content is on disk before unpacking starts.
        QFile file(dir.filePath("a.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("before");
    }
    ZipArchive* archive = openArchiveFromMemory(bytes.constData(), bytes.size());
    QCOMPARE(archive != nullptr, opens);
    if (!archive)
        return;
    QVERIFY(setExtractFolder(archive, dir.path()).ok());
    QVERIFY(!extractMember(archive, 0, memberInfo(archive, 0).valueOr({}).name).ok());
    // The undamaged member still comes out; the damaged one leaves the old file alone.
    QVERIFY(extractMember(archive, 1, memberInfo(archive, 1).valueOr({}).name).ok());
    closeArchive(archive);
    QCOMPARE(readBytes(dir.filePath("a.txt")), QByteArray("before"));
    QCOMPARE(fileTree(dir.path()), QStringList({"a.txt", "b.txt"}));
}

void TestUnzip::badArguments()
{
    const QByteArray zip = makeTestZip({{"a.txt", "a"}});
    ZipArchive* archive = openArchiveFromMemory(zip.constData(), zip.size());
    QVERIFY(archive);
    // With one member, index 1 is the first past the end. Of the negative indexes, -1 has a
    // meaning of its own, so -2 is tried as the invalid one.
    QCOMPARE(failureOf(memberInfo(archive, 1)), Expected(ZipFailure::BadArgument));
    QCOMPARE(failureOf(memberInfo(archive, -2)), Expected(ZipFailure::BadArgument));
    // No folder set yet: nothing is written relative to wherever the process happens to be.
    QCOMPARE(failureOf(extractMember(archive, 0, "a.txt")), Expected(ZipFailure::BadArgument));
    QCOMPARE(failureOf(extractMember(archive, 5, "a.txt")), Expected(ZipFailure::BadArgument));
    closeArchive(archive);
    QCOMPARE(failureOf(memberInfo(nullptr, -1)), Expected(ZipFailure::BadArgument));
    // There is no result to compare; the call only has to return.
    closeArchive(nullptr);
}

// Uses a core application without a GUI, so these tests run without a display.
QTEST_GUILESS_MAIN(TestUnzip)
#include "tst_unzip.moc"
