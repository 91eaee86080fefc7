#include "install/unzip.h"

#include "install/zipmemory.h"

#include "platform/filetree.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cstring>

#include <unzip.h>

#include <vector>

struct ZipArchive
{
    ZipMemory memory;
    unzFile handle = nullptr;
    std::vector<unz64_file_pos> members;
    QString base;
};

namespace {

bool validIndex(const ZipArchive* archive, int index)
{
    return archive && index >= 0 && size_t(index) < archive->members.size();
}

// Points the archive at member `index` and reads its central-directory record.
bool selectMember(ZipArchive* archive, int index, unz_file_info64& info, QByteArray* rawName)
{
    if (!validIndex(archive, index))
        return false;
    unz64_file_pos pos = archive->members[size_t(index)];
    if (unzGoToFilePos64(archive->handle, &pos) != UNZ_OK)
        return false;
    // A zip name length is a 16-bit field, so 65535 bytes and the terminator fit.
    char name[65536];
    if (unzGetCurrentFileInfo64(archive->handle, &info, name, sizeof name, nullptr, 0, nullptr,
                                0) != UNZ_OK) {
        return false;
    }
    if (rawName)
        *rawName = QByteArray(
            name, qMin<qsizetype>(qsizetype(info.size_filename), qsizetype(sizeof name) - 1));
    return true;
}

constexpr uLong kHostUnix = 3;
constexpr quint32 kUnixTypeMask = 0170000;
constexpr quint32 kUnixSymlink = 0120000;
constexpr quint32 kUnixFolder = 0040000;

// The high byte of the version field tells the host system, and the upper 16 bits of the
// attributes are read as a file mode only when that is Unix. Attributes 0xA1FF0000 shift down to
// 0120777, and the mask leaves 0120000, a link.
bool isSymlinkEntry(const unz_file_info64& info)
{
    return (info.version >> 8) == kHostUnix &&
           ((quint32(info.external_fa) >> 16) & kUnixTypeMask) == kUnixSymlink;
}

bool isFolderEntry(const unz_file_info64& info, const QString& name)
{
    // A trailing separator decides by itself, and extractMember passes the name its caller asked
    // for, not the stored one.
    if (name.endsWith(u'/') || name.endsWith(u'\\') || (info.external_fa & ZipFolder))
        return true;
    return (info.version >> 8) == kHostUnix &&
           ((quint32(info.external_fa) >> 16) & kUnixTypeMask) == kUnixFolder;
}

QDateTime dosTime(const tm_unz& t)
{
    const QDate date(int(t.tm_year), int(t.tm_mon) + 1, int(t.tm_mday));
    const QTime time(int(t.tm_hour), int(t.tm_min), int(t.tm_sec));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time); // local time
}

quint32 littleEndian32(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// Applies an extended-timestamp field ("UT", 0x5455) of a local header's extra data.
void applyUnixTimes(const QByteArray& extra, ZipMemberInfo& info)
{
    const auto* p = reinterpret_cast<const uchar*>(extra.constData());
    // Each field is a 2-byte tag, a 2-byte size and that many bytes of data. A field that runs
    // past the end stops the walk and leaves `info` as it was.
    qsizetype pos = 0;
    while (pos + 4 <= extra.size()) {
        const quint16 tag = quint16(p[pos] | p[pos + 1] << 8);
        const qsizetype size = p[pos + 2] | p[pos + 3] << 8;
        const qsizetype data = pos + 4;
        if (data + size > extra.size())
            return;
        if (tag == 0x5455 && size >= 1) {
            const uchar flags = p[data];
            // Times are packed in bit order, with no gap for an absent one: flags 5 with size 9
            // put the modification time at data + 1 and the creation time at data + 5. A field cut
            // short keeps the times already read.
            qsizetype at = data + 1;
            QDateTime* targets[] = {&info.modified, &info.accessed, &info.created};
            for (int bit = 0; bit < 3; ++bit) {
                if (!(flags & (1 << bit)))
                    continue;
                if (at + 4 > data + size)
                    break;
                const qint32 seconds = qint32(littleEndian32(p + at));
                *targets[bit] = QDateTime::fromSecsSinceEpoch(seconds);
                at += 4;
            }
            return;
        }
        pos = data + size;
    }
}

// The local header's extra data can be read only while the member is open; opening it raw (the
// last argument) avoids decompression. The caller must have selected the member first. A failure
// gives an empty array, which leaves the DOS times in place.
QByteArray localExtraField(ZipArchive* archive)
{
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(archive->handle, &method, &level, 1) != UNZ_OK)
        return {};
    QByteArray extra;
    const int size = unzGetLocalExtrafield(archive->handle, nullptr, 0);
    if (size > 0) {
        extra.resize(size);
        const int got = unzGetLocalExtrafield(archive->handle, extra.data(), unsigned(size));
        extra.resize(qMax(0, got));
    }
    unzCloseCurrentFile(archive->handle);
    return extra;
}

// The parts of a cleaned member name, or nothing when one of them steps out of the folder.
std::optional<QStringList> safeParts(const QString& name)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    if (name.startsWith(u'/') || name.startsWith(u'\\'))
        return std::nullopt;
    // Backslashes separate too, so "a\..\b" is refused like "a/../b", while "a//./b" gives "a" and
    // "b". An empty name gives an empty list, not a refusal: extractMember then accepts a folder
    // but refuses a file.
    QStringList parts;
    for (const QString& part : name.split(separators, Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return std::nullopt;
        parts.append(part);
    }
    return parts;
}

// 0755 and 0644, or 0444 for a read-only member.
constexpr QFileDevice::Permissions kReadableByAll =
    QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions kFolderPermissions =
    kReadableByAll | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
    QFileDevice::ExeOther;

Platform::Error<ZipFailure> failure(ZipFailure kind)
{
    switch (kind) {
    case ZipFailure::BadArgument:
        return {kind, QStringLiteral("no such member, or no folder to extract to")};
    case ZipFailure::Corrupt:
        return {kind, QStringLiteral("the member cannot be read")};
    case ZipFailure::Unsafe:
        return {kind, QStringLiteral("the member would be written outside the folder")};
    case ZipFailure::WriteFailed:
        break;
    }
    return {kind, QStringLiteral("the member's file or folder cannot be written")};
}

// Makes the folders `parts` below `base`, refusing to go through anything but real folders.
ZipResult makeFolders(const QString& base, const QStringList& parts, QString& folder)
{
    folder = base;
    for (const QString& part : parts) {
        folder += u'/' + part;
        const QFileInfo info(folder);
        if (info.isSymLink())
            return failure(ZipFailure::Unsafe);
        if (info.exists()) {
            if (!info.isDir())
                return failure(ZipFailure::WriteFailed);
            continue;
        }
        if (!QDir().mkdir(folder, kFolderPermissions))
            return failure(ZipFailure::WriteFailed);
    }
    return {};
}

} // namespace

QString cleanMemberName(const QString& rawName)
{
    static const QRegularExpression parentStep(QStringLiteral("[\\\\/]\\.\\.[\\\\/]"));
    QString name = rawName;
    // Starts over after each cut, since one can expose another: "C:/a/../b.txt" loses "C:", then
    // "/", then "a/../", which leaves "b.txt". Each further pass shortens the name, so the loop
    // ends. A leading "../" stays in, and safeParts refuses it.
    for (;;) {
        if (name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter() &&
            name.at(0).unicode() < 128) {
            name.remove(0, 2);
            continue;
        }
        if (name.startsWith(u'/') || name.startsWith(u'\\')) {
            name.remove(0, 1);
            continue;
        }
        const QRegularExpressionMatch step = parentStep.match(name);
        if (step.hasMatch()) {
            name.remove(0, step.capturedEnd());
            continue;
        }
        return name;
    }
}

ZipArchive* openArchiveFromMemory(const char* bytes, qint64 size)
{
    if (!bytes || size <= 0)
        return nullptr;
    auto* archive = new ZipArchive;
    archive->memory.data = QByteArray(bytes, size);
    zlib_filefunc64_def hooks = zipMemoryFunctions(&archive->memory);
    archive->handle = unzOpen2_64("memory", &hooks);
    if (!archive->handle) {
        delete archive;
        return nullptr;
    }
    // Positions of all members up front: a damaged directory ends the list where it breaks.
    for (int status = unzGoToFirstFile(archive->handle); status == UNZ_OK;
         status = unzGoToNextFile(archive->handle)) {
        unz64_file_pos pos;
        if (unzGetFilePos64(archive->handle, &pos) != UNZ_OK)
            break;
        archive->members.push_back(pos);
    }
    return archive;
}

ZipResult setExtractFolder(ZipArchive* archive, const QString& folder)
{
    if (!archive || folder.isEmpty())
        return failure(ZipFailure::BadArgument);
    archive->base = folder.endsWith(u'/') ? folder : folder + u'/';
    return {};
}

Platform::Result<ZipMemberInfo, ZipFailure> memberInfo(ZipArchive* archive, int index)
{
    if (!archive)
        return failure(ZipFailure::BadArgument);
    ZipMemberInfo info;
    if (index == -1) {
        info.index = int(archive->members.size());
        return info;
    }
    unz_file_info64 raw;
    QByteArray rawName;
    if (!validIndex(archive, index))
        return failure(ZipFailure::BadArgument);
    if (!selectMember(archive, index, raw, &rawName))
        return failure(ZipFailure::Corrupt);
    info.index = index;
    info.name = cleanMemberName(QString::fromUtf8(rawName));
    info.attributes = quint32(raw.external_fa) & 0xFF;
    info.isSymlink = isSymlinkEntry(raw);
    info.compressedSize = qint64(raw.compressed_size);
    info.uncompressedSize = qint64(raw.uncompressed_size);
    info.modified = info.accessed = info.created = dosTime(raw.tmu_date);
    applyUnixTimes(localExtraField(archive), info);
    return info;
}

ZipResult extractMember(ZipArchive* archive, int index, const QString& name)
{
    if (!validIndex(archive, index) || archive->base.isEmpty())
        return failure(ZipFailure::BadArgument);
    const auto info = memberInfo(archive, index);
    if (!info)
        return failure(ZipFailure::Corrupt);
    const ZipMemberInfo& member = *info;
    unz_file_info64 raw;
    if (!selectMember(archive, index, raw, nullptr))
        return failure(ZipFailure::Corrupt);
    if (member.isSymlink)
        return failure(ZipFailure::Unsafe);
    const std::optional<QStringList> parts = safeParts(name);
    if (!parts)
        return failure(ZipFailure::Unsafe);
    const QString base = archive->base.chopped(1);

    if (isFolderEntry(raw, name)) {
        QString folder;
        return makeFolders(base, *parts, folder);
    }
    if (parts->isEmpty())
        return failure(ZipFailure::Unsafe);
    QString folder;
    if (const ZipResult made = makeFolders(base, parts->first(parts->size() - 1), folder); !made)
        return made;
    const QString target = folder + u'/' + parts->last();

    // A read-only file in the way stays, as a read-only file would anywhere.
    if (const QFileInfo existing(target); !existing.isSymLink() && existing.exists()) {
        if (existing.isDir())
            return failure(ZipFailure::WriteFailed);
        if (existing.isFile() && !existing.permission(QFileDevice::WriteOwner))
            return failure(ZipFailure::WriteFailed);
    }
    if (raw.flag & 1) // encrypted: not supported
        return failure(ZipFailure::Corrupt);

    QTemporaryFile temp(folder + QStringLiteral("/.unzip-XXXXXX"));
    if (!temp.open())
        return failure(ZipFailure::WriteFailed);
    if (unzOpenCurrentFile(archive->handle) != UNZ_OK)
        return failure(ZipFailure::Corrupt);
    char buffer[16384];
    qint64 total = 0;
    bool failed = false;
    for (;;) {
        const int n = unzReadCurrentFile(archive->handle, buffer, sizeof buffer);
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        if (temp.write(buffer, n) != n) {
            unzCloseCurrentFile(archive->handle);
            return failure(ZipFailure::WriteFailed);
        }
        total += n;
    }
    // Closing checks the checksum once the whole member has been read.
    if (unzCloseCurrentFile(archive->handle) != UNZ_OK || failed ||
        total != member.uncompressedSize) {
        return failure(ZipFailure::Corrupt);
    }
    if (!temp.flush())
        return failure(ZipFailure::WriteFailed);

    const QDateTime now = QDateTime::currentDateTime();
    temp.setFileTime(member.accessed.isValid() ? member.accessed : now,
                     QFileDevice::FileAccessTime);
    temp.setFileTime(member.modified.isValid() ? member.modified : now,
                     QFileDevice::FileModificationTime);
    const QFileDevice::Permissions permissions = (member.attributes & ZipReadOnly)
                                                     ? kReadableByAll
                                                     : kReadableByAll | QFileDevice::WriteOwner;
    if (!temp.setPermissions(permissions))
        return failure(ZipFailure::WriteFailed);
    const QString written = temp.fileName();
    temp.close();
    if (!Platform::renameOver(written, target))
        return failure(ZipFailure::WriteFailed);
    temp.setAutoRemove(false);
    return {};
}

void closeArchive(ZipArchive* archive)
{
    if (!archive)
        return;
    // minizip still calls the hooks while closing, so the archive must outlive the handle.
    if (archive->handle)
        unzClose(archive->handle);
    delete archive;
}
