#include "cache/diskcacheentries.h"

#include "platform/folderhandle.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

#include <algorithm>

using Platform::FolderHandle;

namespace {

// The engine's entry file: a 24-byte header (initial magic, version, key length, key hash,
// padding) with the key after it, and a 24-byte end record (final magic, flags, checksum, size of
// the headers stream, padding) at the very end.
constexpr quint64 kInitialMagic = 0xfcfb6d1ba7725c30ULL;
constexpr quint64 kFinalMagic = 0xf4fa6f45970d41d8ULL;
constexpr qint64 kHeaderSize = 24;
constexpr qint64 kEndRecordSize = 24;
constexpr quint32 kLongestKey = 64 * 1024;
constexpr int kDeepestFolder = 8;

bool readAt(QFile& file, qint64 offset, char* data, qint64 length)
{
    return file.seek(offset) && file.read(data, length) == length;
}

// The address inside a cache key: keys carry prefixes of the engine's own ("1/0/" for the load
// flags, "_dk_<site> <site> " for the partition), the address is what follows them.
QString addressOfKey(const QByteArray& key)
{
    QString text = QString::fromUtf8(key);
    const qsizetype space = text.lastIndexOf(u' ');
    if (space >= 0)
        text = text.mid(space + 1);
    static const QRegularExpression flags(QStringLiteral("^(\\d+/)+"));
    text.remove(flags);
    return text;
}

bool readEntry(const FolderHandle& folder, const QByteArray& name, const QString& path,
               DiskCacheEntry* entry)
{
    QFile file;
    if (!folder.openFile(name, &file))
        return false;
    const qint64 size = file.size();
    char header[kHeaderSize];
    if (size < kHeaderSize || !readAt(file, 0, header, kHeaderSize) ||
        qFromLittleEndian<quint64>(header) != kInitialMagic) {
        return false;
    }
    const quint32 keyLength = qFromLittleEndian<quint32>(header + 12);
    if (keyLength == 0 || keyLength > kLongestKey || kHeaderSize + keyLength > size)
        return false;
    QByteArray key(keyLength, Qt::Uninitialized);
    if (!readAt(file, kHeaderSize, key.data(), keyLength))
        return false;
    entry->address = addressOfKey(key);
    entry->file = path;
    entry->headerSize = 0;
    char end[kEndRecordSize];
    if (size >= kHeaderSize + keyLength + kEndRecordSize &&
        readAt(file, size - kEndRecordSize, end, kEndRecordSize) &&
        qFromLittleEndian<quint64>(end) == kFinalMagic) {
        entry->headerSize = qFromLittleEndian<quint32>(end + 16);
    }
    return !entry->address.isEmpty();
}

void readFolder(const FolderHandle& folder, const QString& path, int depth,
                QList<DiskCacheEntry>* out)
{
    static const QRegularExpression entryName(QStringLiteral("^[0-9a-f]{16}_0$"));
    for (const QByteArray& rawName : folder.entryNames()) {
        if (rawName.startsWith('.'))
            continue;
        const QString name = QFile::decodeName(rawName);
        const QString childPath = path + u'/' + name;
        if (entryName.match(name).hasMatch()) {
            DiskCacheEntry entry;
            if (readEntry(folder, rawName, childPath, &entry))
                out->append(entry);
            continue;
        }
        if (depth >= kDeepestFolder)
            continue;
        if (const FolderHandle child = folder.openFolder(rawName); child.isOpen())
            readFolder(child, childPath, depth + 1, out);
    }
}

} // namespace

QList<DiskCacheEntry> readDiskCacheEntries(const QString& folder)
{
    QList<DiskCacheEntry> entries;
    const FolderHandle handle(folder);
    if (!handle.isOpen())
        return entries;
    readFolder(handle, folder, 0, &entries);
    std::sort(entries.begin(), entries.end(),
              [](const DiskCacheEntry& a, const DiskCacheEntry& b) { return a.file < b.file; });
    return entries;
}

bool removeDiskCacheEntry(const QString& folder, const QString& entryFile)
{
    const QString prefix = folder + u'/';
    if (!entryFile.startsWith(prefix) || !entryFile.endsWith(QLatin1String("_0")))
        return false;
    QStringList parts = entryFile.mid(prefix.size()).split(u'/');
    const QString stem = parts.takeLast().chopped(1);
    // Down to the entry's folder one level at a time, never through a link, so that a link
    // swapped in on the way cannot lead the removal out of the cache folder.
    FolderHandle handle(folder);
    for (const QString& part : std::as_const(parts)) {
        if (!handle.isOpen() || part.isEmpty() || part == QLatin1String(".") ||
            part == QLatin1String("..")) {
            return false;
        }
        handle = handle.openFolder(QFile::encodeName(part));
    }
    if (!handle.isOpen())
        return false;
    bool removed = false;
    for (const char* ending : {"0", "1", "s"}) {
        if (handle.removeFile(QFile::encodeName(stem + QLatin1String(ending))) == 0)
            removed = true;
    }
    return removed;
}
