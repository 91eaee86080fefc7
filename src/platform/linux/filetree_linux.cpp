#include "platform/filetree.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

// The names in the open folder `fd`, read before anything in it is removed.
QByteArrayList entryNames(int fd)
{
    QByteArrayList names;
    const int listFd = ::dup(fd);
    if (listFd < 0)
        return names;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

// Removes `name` of the open folder `parentFd`. Every level is opened relative to its parent
// with O_NOFOLLOW, so the walk never leaves the tree, however deep it is.
bool removeEntry(int parentFd, const char* name)
{
    struct stat st;
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            bool emptied = true;
            for (const QByteArray& child : entryNames(fd))
                emptied = removeEntry(fd, child.constData()) && emptied;
            ::close(fd);
            if (!emptied)
                return false;
            return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
        }
        // Swapped for a link or a file since the look above: removed as such below.
        if (errno != ELOOP && errno != ENOTDIR)
            return false;
    }
    return ::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;
}

} // namespace

bool isOwnFolder(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool removeTree(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (path.isEmpty() || name.isEmpty() || name == "." || name == "..")
        return false;
    const int parentFd = ::open(QFile::encodeName(info.absolutePath()).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return false;
    struct stat st;
    const bool exists = ::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const bool removed = exists && removeEntry(parentFd, name.constData());
    ::close(parentFd);
    return removed;
}

bool renameOver(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace Platform
