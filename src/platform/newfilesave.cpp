/*
 * Tries the numbered names in turn until a write succeeds, and sorts errno values into the
 * failures a player is told of; only a taken name leads to the next attempt.
 */
#include "platform/newfile.h"

#include <cerrno>

namespace Platform {
namespace {

bool isDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

bool isUnwritable(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ENOTDIR ||
           error == ENOENT || error == EEXIST;
}

Error<SaveFailure> failure(SaveFailure kind, const QString& reason)
{
    return {kind, reason};
}

} // namespace

SavedFile saveUnderFreeName(const QString& folder, int attempts,
                            const std::function<QString(int attempt)>& nameFor,
                            const std::function<Result<void>(const QString& path)>& write)
{
    // Left to makeFolders, an empty folder would come back as ENOENT and so as FolderUnwritable.
    if (folder.isEmpty())
        return failure(SaveFailure::Failed, QStringLiteral("no folder to save in"));
    if (const Result<void> made = makeFolders(folder); !made) {
        // Anything but a full disk counts as unwritable here: EIO gives FolderUnwritable, yet
        // Failed from a write.
        const int error = made.error().kind;
        return failure(isDiskFull(error) ? SaveFailure::DiskFull : SaveFailure::FolderUnwritable,
                       made.error().reason);
    }
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const QString path = folder + u'/' + nameFor(attempt);
        const Result<void> written = write(path);
        if (written)
            return path;
        const int error = written.error().kind;
        // The write itself finds the name taken, so no earlier check can go stale.
        if (error == EEXIST)
            continue;
        if (isDiskFull(error))
            return failure(SaveFailure::DiskFull, written.error().reason);
        return failure(isUnwritable(error) ? SaveFailure::FolderUnwritable : SaveFailure::Failed,
                       written.error().reason);
    }
    // Also reached, with nothing written, when `attempts` is below 1.
    return failure(SaveFailure::Failed,
                   QStringLiteral("every free name in %1 is taken").arg(folder));
}

} // namespace Platform
