#include "platform/folderlock.h"

#include <QFile>
#include <QFileDevice>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform {

FolderLock::FolderLock(const QString& folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // flock, not fcntl: its lock belongs to this open folder, so two threads of one process
    // exclude each other too, and a folder opened for reading can take it.
    int result;
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

FolderLock::~FolderLock()
{
    // Closing the last descriptor of the open folder releases the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

FileTryLock::FileTryLock(const QFileDevice& file)
{
    const int fd = file.handle();
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        m_fd = fd;
}

FileTryLock::~FileTryLock()
{
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
}

} // namespace Platform
