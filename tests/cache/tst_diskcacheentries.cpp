/*
 * Builds disk cache entry files byte by byte and checks how readDiskCacheEntries lists them and
 * removeDiskCacheEntry deletes them. entryFile composes the bytes and write puts them at a path,
 * creating the folders above it. The tests mix valid entries with near misses, such as a wrong
 * magic, a cut header or a symbolic link, so that each rule for refusing a file is tried on its
 * own.
 */
#include "cache/diskcacheentries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// An entry file the way the engine writes it: header with the key, stream data, the headers
// stream, its end record.
QByteArray entryFile(const QByteArray& key, const QByteArray& body, quint32 headerBytes,
                     quint64 magic = 0xfcfb6d1ba7725c30ULL)
{
    // The header is 24 bytes, little-endian, with the magic at offset 0 and the key length at 12;
    // the key starts at 24. Nothing separates key from body, so the length is what tells them
    // apart.
    QByteArray out(24, '\0');
    qToLittleEndian<quint64>(magic, out.data());
    qToLittleEndian<quint32>(5, out.data() + 8);
    qToLittleEndian<quint32>(quint32(key.size()), out.data() + 12);
    out += key;
    out += body;
    QByteArray eof1(24, '\0');
    qToLittleEndian<quint64>(0xf4fa6f45970d41d8ULL, eof1.data());
    out += eof1;
    out += QByteArray(int(headerBytes), 'h');
    // The last record holds the size of the headers stream at its offset 16, so that size can be
    // found from the file's end. The game.js entry below has 24 + 41 + 2 + 24 + 180 + 24 = 295
    // bytes, and its 180 stands at offset 287.
    QByteArray eof0(24, '\0');
    qToLittleEndian<quint64>(0xf4fa6f45970d41d8ULL, eof0.data());
    qToLittleEndian<quint32>(headerBytes, eof0.data() + 16);
    out += eof0;
    return out;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A short write counts as failure too, so a test does not go on with a truncated entry.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestDiskCacheEntries final : public QObject
{
    Q_OBJECT

private slots:
    void readsEntries();
    void removesEntryFiles();
    void neverFollowsLinks();
};

void TestDiskCacheEntries::readsEntries()
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("Cache/Cache_Data"));
    QVERIFY(write(data + QStringLiteral("/0957a89660c3a99d_0"),
                  entryFile("1/0/http://127.0.0.1:47800/static/game.js", "js", 180)));
    // Keys of a partitioned cache name the sites before the address.
    QVERIFY(write(data + QStringLiteral("/1ab4b3b3c176e346_0"),
                  entryFile("1/0/_dk_http://example.com http://example.com "
                            "http://cdn.example.com/a%20b.png",
                            "png", 0)));
    // This key has no "1/0/" before the address, and the body is empty.
    QVERIFY(write(data + QStringLiteral("/2d4081d45b689927_0"),
                  entryFile("http://127.0.0.1:47800/play?play_gamecode=ab&server=1", "", 131)));
    // Not entries: the index files, another magic, a cut header, a stream 1 file.
    QVERIFY(write(data + QStringLiteral("/index"), QByteArray(24, '\x30')));
    // A folder below the data folder is part of the search, so its files must be told from entries
    // as well.
    QVERIFY(write(data + QStringLiteral("/index-dir/the-real-index"), QByteArray(48, '\x01')));
    QVERIFY(write(data + QStringLiteral("/3333333333333333_0"),
                  entryFile("1/0/http://x/", "", 10, 0x1234)));
    // 20 bytes still hold the magic and the key length, so only the missing end of the header
    // gives this file away.
    QVERIFY(write(data + QStringLiteral("/4444444444444444_0"),
                  entryFile("1/0/http://x/", "", 10).left(20)));
    // The content is a valid entry; the ending "_1" alone keeps it out.
    QVERIFY(write(data + QStringLiteral("/0957a89660c3a99d_1"), entryFile("1/0/http://x/", "", 0)));

    const QList<DiskCacheEntry> entries = readDiskCacheEntries(tmp.path());
    // The results are compared by position, in the order of the file names: 0957..., 1ab4...,
    // 2d40.... The addresses come without the key's prefix and with "%20" still encoded.
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].address, QStringLiteral("http://127.0.0.1:47800/static/game.js"));
    QCOMPARE(entries[0].file, data + QStringLiteral("/0957a89660c3a99d_0"));
    QCOMPARE(entries[0].headerSize, 180u);
    QCOMPARE(entries[1].address, QStringLiteral("http://cdn.example.com/a%20b.png"));
    QCOMPARE(entries[1].headerSize, 0u);
    QCOMPARE(entries[2].address,
             QStringLiteral("http://127.0.0.1:47800/play?play_gamecode=ab&server=1"));
    QCOMPARE(entries[2].headerSize, 131u);

    QVERIFY(readDiskCacheEntries(tmp.filePath(QStringLiteral("missing"))).isEmpty());
}

void TestDiskCacheEntries::removesEntryFiles()
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("Cache/Cache_Data"));
    const QString stem = data + QStringLiteral("/0957a89660c3a99d_");
    // One entry may be spread over files that share a stem. Naming the "_0" file must remove its
    // "_1" and "_s" companions too.
    for (const char* ending : {"0", "1", "s"})
        QVERIFY(write(stem + QLatin1String(ending), entryFile("1/0/http://a/", "", 0)));
    QVERIFY(write(data + QStringLiteral("/1111111111111111_0"), entryFile("1/0/http://b/", "", 0)));

    QVERIFY(removeDiskCacheEntry(tmp.path(), stem + QStringLiteral("0")));
    QCOMPARE(QDir(data).entryList(QDir::Files), QStringList{QStringLiteral("1111111111111111_0")});
    // The files are gone by now, and a removal that finds nothing returns false.
    QVERIFY(!removeDiskCacheEntry(tmp.path(), stem + QStringLiteral("0")));
    // Only "_0" files below the folder name an entry.
    QVERIFY(!removeDiskCacheEntry(tmp.path(), data + QStringLiteral("/1111111111111111_1")));
    QVERIFY(!removeDiskCacheEntry(data + QStringLiteral("/elsewhere"),
                                  data + QStringLiteral("/1111111111111111_0")));
    QVERIFY(QFile::exists(data + QStringLiteral("/1111111111111111_0")));
}

void TestDiskCacheEntries::neverFollowsLinks()
{
    QTemporaryDir tmp;
    const QString cache = tmp.filePath(QStringLiteral("cache"));
    const QString canary = tmp.filePath(QStringLiteral("canary"));
    // A valid entry, so that only the links can be the reason it is not listed.
    const QByteArray outside = entryFile("1/0/http://outside/", "", 0);
    QVERIFY(write(canary + QStringLiteral("/5555555555555555_0"), outside));
    QVERIFY(write(cache + QStringLiteral("/Cache_Data/6666666666666666_0"),
                  entryFile("1/0/http://inside/", "", 0)));
    QVERIFY(QFile::link(canary, cache + QStringLiteral("/linked")));
    QVERIFY(QFile::link(canary + QStringLiteral("/5555555555555555_0"),
                        cache + QStringLiteral("/Cache_Data/7777777777777777_0")));

    const QList<DiskCacheEntry> entries = readDiskCacheEntries(cache);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].address, QStringLiteral("http://inside/"));

    // The entry's folder swapped for a link to the canary: the removal stops there.
    QVERIFY(QDir(cache).rename(QStringLiteral("Cache_Data"), QStringLiteral("moved")));
    QVERIFY(QFile::link(canary, cache + QStringLiteral("/Cache_Data")));
    // As text this path lies below the cache and ends in "_0", and through the link the file
    // exists. A check of the path's text alone would let the deletion reach the canary.
    QVERIFY(!removeDiskCacheEntry(cache, cache + QStringLiteral("/Cache_Data/5555555555555555_0")));
    QFile kept(canary + QStringLiteral("/5555555555555555_0"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), outside);
}

QTEST_GUILESS_MAIN(TestDiskCacheEntries)
#include "tst_diskcacheentries.moc"
