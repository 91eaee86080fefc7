#include "platform/folderhandle.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace Platform {

FolderHandle::FolderHandle(const QString& path)
    : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool FolderHandle::isSameFolder(const FolderHandle& other) const
{
    struct stat mine;
    struct stat theirs;
    return m_fd >= 0 && other.m_fd >= 0 && ::fstat(m_fd, &mine) == 0 &&
           ::fstat(other.m_fd, &theirs) == 0 && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}

QByteArrayList FolderHandle::entryNames() const
{
    QByteArrayList names;
    if (m_fd < 0)
        return names;
    // The listing reads through a descriptor of its own: closing it leaves this one open.
    const int listFd = ::dup(m_fd);
    if (listFd < 0)
        return names;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

FolderHandle::EntryType FolderHandle::entryType(const QByteArray& name) const
{
    struct stat st;
    if (m_fd < 0 || ::fstatat(m_fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryType::Missing;
    if (S_ISDIR(st.st_mode))
        return EntryType::Folder;
    if (S_ISREG(st.st_mode))
        return EntryType::File;
    return EntryType::Other;
}

FolderHandle FolderHandle::openFolder(const QByteArray& name, bool* notAFolder) const
{
    if (notAFolder)
        *notAFolder = false;
    if (m_fd < 0)
        return {};
    const int fd =
        ::openat(m_fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && notAFolder)
        *notAFolder = errno == ELOOP || errno == ENOTDIR;
    return FolderHandle(fd);
}

bool FolderHandle::openFile(const QByteArray& name, QFile* file) const
{
    if (m_fd < 0)
        return false;
    const int fd = ::openat(m_fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

void FolderHandle::makeWritable() const
{
    struct stat st;
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && !(st.st_mode & S_IWUSR))
        ::fchmod(m_fd, (st.st_mode & 07777) | S_IWUSR);
}

int FolderHandle::removeFile(const QByteArray& name) const
{
    if (m_fd < 0)
        return EBADF;
    return ::unlinkat(m_fd, name.constData(), 0) == 0 ? 0 : errno;
}

int FolderHandle::removeFolder(const QByteArray& name) const
{
    if (m_fd < 0)
        return EBADF;
    return ::unlinkat(m_fd, name.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

} // namespace Platform
