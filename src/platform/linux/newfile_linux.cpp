#include "platform/newfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

constexpr mode_t kFileMode = 0644;

int writeAll(int fd, const QByteArray& data)
{
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t w = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += w;
    }
    return 0;
}

// Applies the mode that the umask allows and waits until the file is on the disk, so that a full
// disk shows here and not later in a file that looks whole.
int finish(int fd)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, kFileMode & ~mask) != 0)
        return errno;
    return ::fsync(fd) == 0 ? 0 : errno;
}

int fill(int fd, const QByteArray& data)
{
    if (const int error = writeAll(fd, data))
        return error;
    return finish(fd);
}

// Copies what `from` holds from its current offset on into `to`.
int copyAll(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t r = ::read(from, buffer, sizeof buffer);
        if (r == 0)
            return 0;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (const int error = writeAll(to, QByteArray::fromRawData(buffer, r)))
            return error;
    }
}

// Fills a new file through `content`; 0 or an errno value.
using Content = std::function<int(int fd)>;

// Moves `from` to the free name `to`, never replacing a file there. Where the file system knows
// no such rename, a second link takes the name (which fails as well when it is taken).
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// The named way, for file systems without unnamed files: a temporary name beside the target.
int writeThroughTemporaryName(const QByteArray& folder, const QByteArray& target,
                              const Content& content)
{
    QByteArray tmp = folder + "/.corvalin-new.XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = content(fd);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = renameNoReplace(tmp, target);
    if (error != 0)
        ::unlink(tmp.constData());
    return error;
}

int makeFoldersErrno(const QString& path)
{
    if (path.isEmpty())
        return ENOENT;
    const QByteArray bytes = QFile::encodeName(path);
    struct stat st;
    if (::stat(bytes.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : EEXIST;
    if (errno != ENOENT)
        return errno;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != QFileInfo(path).absoluteFilePath()) {
        if (const int error = makeFoldersErrno(parent))
            return error;
    }
    if (::mkdir(bytes.constData(), 0755) == 0)
        return 0;
    const int error = errno;
    // Made by someone else in the meantime.
    return error == EEXIST && ::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode) ? 0
                                                                                         : error;
}

int writeNew(const QString& path, const Content& content)
{
    if (path.isEmpty())
        return ENOENT;
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());

    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return writeThroughTemporaryName(folder, target, content);
        return errno;
    }
    int error = content(fd);
    // Giving an unnamed file a name never replaces one: linkat fails with EEXIST.
    if (error == 0) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) !=
            0)
            error = errno;
    }
    // Once on the disk and named, the file is whole whatever close says.
    ::close(fd);
    return error;
}

int moveToNew(const QString& source, const QString& path)
{
    if (source.isEmpty() || path.isEmpty())
        return ENOENT;
    const QByteArray from = QFile::encodeName(source);
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // On the same file system the complete file itself takes the name.
    int error = finish(fd);
    if (error == 0)
        error = renameNoReplace(from, QFile::encodeName(path));
    if (error == EXDEV) {
        error = writeNew(path, [fd](int to) {
            if (::lseek(fd, 0, SEEK_SET) != 0)
                return errno;
            const int copied = copyAll(fd, to);
            return copied != 0 ? copied : finish(to);
        });
        if (error == 0)
            ::unlink(from.constData());
    }
    ::close(fd);
    return error;
}

} // namespace

Result<void> makeFolders(const QString& path)
{
    if (const int error = makeFoldersErrno(path))
        return systemError(error, QStringLiteral("making folder ") + path);
    return {};
}

Result<void> writeNewFile(const QString& path, const QByteArray& data)
{
    if (const int error = writeNew(path, [&data](int fd) { return fill(fd, data); }))
        return systemError(error, QStringLiteral("writing new file ") + path);
    return {};
}

Result<void> moveToNewFile(const QString& source, const QString& path)
{
    if (const int error = moveToNew(source, path))
        return systemError(error, QStringLiteral("moving %1 to new file %2").arg(source, path));
    return {};
}

} // namespace Platform
