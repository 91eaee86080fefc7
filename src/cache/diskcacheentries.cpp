#include "cache/diskcacheentries.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool readAt(int fd, qint64 offset, char* data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, data + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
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

bool readEntry(int dirFd, const char* name, const QString& path, DiskCacheEntry* entry)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool ok = false;
    struct stat st;
    char header[kHeaderSize];
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kHeaderSize &&
        readAt(fd, 0, header, kHeaderSize) && qFromLittleEndian<quint64>(header) == kInitialMagic) {
        const quint32 keyLength = qFromLittleEndian<quint32>(header + 12);
        if (keyLength > 0 && keyLength <= kLongestKey && kHeaderSize + keyLength <= st.st_size) {
            QByteArray key(keyLength, Qt::Uninitialized);
            if (readAt(fd, kHeaderSize, key.data(), keyLength)) {
                entry->address = addressOfKey(key);
                entry->file = path;
                entry->headerSize = 0;
                char end[kEndRecordSize];
                if (st.st_size >= kHeaderSize + keyLength + kEndRecordSize &&
                    readAt(fd, st.st_size - kEndRecordSize, end, kEndRecordSize) &&
                    qFromLittleEndian<quint64>(end) == kFinalMagic) {
                    entry->headerSize = qFromLittleEndian<quint32>(end + 16);
                }
                ok = !entry->address.isEmpty();
            }
        }
    }
    ::close(fd);
    return ok;
}

void readFolder(int dirFd, const QString& path, int depth, QList<DiskCacheEntry>* out)
{
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    static const QRegularExpression entryName(QStringLiteral("^[0-9a-f]{16}_0$"));
    while (const dirent* item = ::readdir(dir)) {
        const char* rawName = item->d_name;
        if (rawName[0] == '.')
            continue;
        const QString name = QFile::decodeName(rawName);
        const QString childPath = path + u'/' + name;
        if (entryName.match(name).hasMatch()) {
            DiskCacheEntry entry;
            if (readEntry(dirFd, rawName, childPath, &entry))
                out->append(entry);
            continue;
        }
        if (depth >= kDeepestFolder)
            continue;
        const int childFd =
            ::openat(dirFd, rawName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd >= 0)
            readFolder(childFd, childPath, depth + 1, out);
    }
    ::closedir(dir);
}

} // namespace

QList<DiskCacheEntry> readDiskCacheEntries(const QString& folder)
{
    QList<DiskCacheEntry> entries;
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return entries;
    readFolder(fd, folder, 0, &entries);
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
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const QString& part : parts) {
        if (fd < 0)
            return false;
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            ::close(fd);
            return false;
        }
        const int next = ::openat(fd, QFile::encodeName(part).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    bool removed = false;
    for (const char* ending : {"0", "1", "s"}) {
        if (::unlinkat(fd, QFile::encodeName(stem + QLatin1String(ending)).constData(), 0) == 0)
            removed = true;
    }
    ::close(fd);
    return removed;
}
