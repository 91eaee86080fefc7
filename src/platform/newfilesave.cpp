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

SavedFile failed(SavedFile::Outcome outcome, const QString& folder)
{
    return {outcome, {}, folder};
}

} // namespace

SavedFile saveUnderFreeName(const QString& folder, int attempts,
                            const std::function<QString(int attempt)>& nameFor,
                            const std::function<int(const QString& path)>& write)
{
    using Outcome = SavedFile::Outcome;
    if (folder.isEmpty())
        return failed(Outcome::Failed, folder);
    if (const int error = makeFolders(folder))
        return failed(isDiskFull(error) ? Outcome::DiskFull : Outcome::FolderUnwritable, folder);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const QString path = folder + u'/' + nameFor(attempt);
        const int error = write(path);
        if (error == 0)
            return {Outcome::Saved, path, folder};
        if (error == EEXIST)
            continue;
        if (isDiskFull(error))
            return failed(Outcome::DiskFull, folder);
        return failed(isUnwritable(error) ? Outcome::FolderUnwritable : Outcome::Failed, folder);
    }
    return failed(Outcome::Failed, folder);
}

} // namespace Platform
