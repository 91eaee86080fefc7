#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace Platform {

// Creates folder `path` and every missing folder above it (mode 0755 less the umask). Succeeds
// when it is a folder afterwards; the error's kind is an errno value (EEXIST: something that is
// not a folder holds a name on the way).
Result<void> makeFolders(const QString& path);

// Writes `data` as a new file `path` (mode 0644 less the umask) and never replaces what already
// has that name: the bytes go to a file of its own in the same folder, unnamed where the file
// system allows, and that file takes the name only once it is complete and on the disk, and only
// while the name is free. No partial file carries the name or stays behind, whatever fails.
// The error's kind is an errno value: EEXIST when the name is taken, ENOSPC or EDQUOT when the
// disk is full.
Result<void> writeNewFile(const QString& path, const QByteArray& data);

// Gives the complete file `source` the new name `path` on the same terms as writeNewFile (mode,
// on the disk before it is named, never over a file that has the name): on the same file system
// the file itself is renamed, elsewhere a copy is written and `source` removed. On failure
// `source` stays as it was. Errors as writeNewFile gives.
Result<void> moveToNewFile(const QString& source, const QString& path);

// Why a file could not be saved under a free name, as the player is told.
enum class SaveFailure
{
    DiskFull,
    FolderUnwritable,
    Failed,
};

// Where a file was saved under the first free name of a series: the file written.
using SavedFile = Result<QString, SaveFailure>;

// Makes `folder` when it is missing, then has `write` (writeNewFile or moveToNewFile on a path)
// put the file under nameFor(1), nameFor(2), ... up to nameFor(attempts): the first free name
// takes it, a name that is taken is skipped and stays as it is.
SavedFile saveUnderFreeName(const QString& folder, int attempts,
                            const std::function<QString(int attempt)>& nameFor,
                            const std::function<Result<void>(const QString& path)>& write);

} // namespace Platform
