#pragma once

#include "platform/result.h"

#include <QDateTime>
#include <QString>

// Reading ZIP archives held in memory and unpacking their members below one folder.
// A thin layer over minizip's unzip functions.

struct ZipArchive; // opaque

enum class ZipFailure
{
    BadArgument, // no archive, an index out of range, no extract folder
    Corrupt,     // the member cannot be read or fails its checksum
    Unsafe,      // the name leaves the extract folder, or the member is a symbolic link
    WriteFailed  // a folder or the file cannot be made (for example a read-only file in the way)
};

using ZipResult = Platform::Result<void, ZipFailure>;

// DOS attribute bits as archives carry them.
enum ZipAttribute : quint32
{
    ZipReadOnly = 0x01,
    ZipHidden = 0x02,
    ZipSystem = 0x04,
    ZipFolder = 0x10,
    ZipArchiveBit = 0x20,
};

struct ZipMemberInfo
{
    // For index -1: the number of members. Otherwise the member's own index.
    int index = -1;
    // The name made relative (see cleanMemberName), separators as stored.
    QString name;
    quint32 attributes = 0;
    bool isSymlink = false;
    QDateTime created;
    QDateTime accessed;
    QDateTime modified;
    qint64 compressedSize = 0;
    qint64 uncompressedSize = 0;
};

// Opens the archive in `bytes` (copied); nullptr when they are not a readable ZIP archive.
ZipArchive* openArchiveFromMemory(const char* bytes, qint64 size);

// Later member names are resolved below `folder`; a trailing separator is added if missing.
ZipResult setExtractFolder(ZipArchive* archive, const QString& folder);

// Index -1: the number of members, in `index`. Index 0 .. count-1: that member's name, attributes
// and times. Times come from the member's DOS date and time read as local time; the Unix times of
// an extended-timestamp field ("UT") in its local header replace those it names.
Platform::Result<ZipMemberInfo, ZipFailure> memberInfo(ZipArchive* archive, int index);

// Decompresses member `index` to the extract folder + `name`, creating missing folders on the
// way and replacing an existing file, unless that file is read-only. The file gets the member's
// read-only attribute and its access and modification times. The data goes to a temporary file
// first, so a damaged member never leaves a partial file. A name that would still reach outside
// the extract folder (a ".." step, an absolute path), a path through a symbolic link, and a
// member that is itself a symbolic link are refused: nothing is ever written outside the folder.
ZipResult extractMember(ZipArchive* archive, int index, const QString& name);

void closeArchive(ZipArchive* archive);

// The member-name clean-up: drops a leading drive prefix ("C:"), leading slashes and backslashes,
// and everything up to and including the last parent-folder step between separators ("/../",
// "\..\" and their mixtures), repeating until none of these is left.
QString cleanMemberName(const QString& rawName);
