#include "cache/deletefolder.h"

#include "platform/debugsink.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void logFolder(const QString& path)
{
    Platform::debugOutput(QStringLiteral("开始清理%1文件夹\r\n").arg(path));
}

// Works on an open descriptor of the folder, never on its path again: each level is opened
// relative to its parent with O_NOFOLLOW, so a link swapped in for a subfolder is never entered.
void cleanOpenFolder(int dirFd, const QString& path)
{
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* rawName = entry->d_name;
        if (std::strcmp(rawName, ".") == 0 || std::strcmp(rawName, "..") == 0)
            continue;
        const QString name = QFile::decodeName(rawName);
        if (name.compare(QLatin1String("desktop.ini"), Qt::CaseInsensitive) == 0)
            continue;
        const QString childPath = path + u'/' + name;

        struct stat st;
        if (::fstatat(dirFd, rawName, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone already, another cleaning was faster
        // A file's own mode is never changed: removing its name needs write permission on the
        // folder only, and the file may be a hard link to one outside the cache, whose mode is
        // the same. Only a read-only folder of the cache is made writable, to be emptied.
        if (S_ISDIR(st.st_mode)) {
            const int childFd =
                ::openat(dirFd, rawName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // ELOOP or ENOTDIR: swapped for a link or a file since we looked; removed as such
            // below.
            if (childFd >= 0 || (errno != ELOOP && errno != ENOTDIR)) {
                logFolder(childPath);
                struct stat opened;
                if (childFd >= 0 && ::fstat(childFd, &opened) == 0 && !(opened.st_mode & S_IWUSR))
                    ::fchmod(childFd, (opened.st_mode & 07777) | S_IWUSR);
                if (childFd >= 0)
                    cleanOpenFolder(childFd, childPath);
                ::unlinkat(dirFd, rawName, AT_REMOVEDIR);
                continue;
            }
        }

        if (::unlinkat(dirFd, rawName, 0) == 0) {
            logFolder(name);
        } else {
            const int error = errno;
            Platform::debugOutput(
                QStringLiteral("***********删除文件:%1失败，错误代码:%2******************\r\n")
                    .arg(name, QString::number(error)));
        }
    }
    ::closedir(dir);
}

} // namespace

bool deleteFolderContents(const QString& folder)
{
    logFolder(folder);
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    cleanOpenFolder(fd, folder);
    return true;
}
