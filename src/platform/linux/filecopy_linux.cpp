#include "platform/filecopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

// What a copy keeps of its source's permission bits: read and execute for everyone as the
// source had them, write for the owner only.
constexpr mode_t kCopyModeMask = 0755;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether any process we can see runs the file `target` names (including this one).
bool isExecuting(const struct stat& target)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const QByteArray exe = QByteArray("/proc/") + entry->d_name + "/exe";
        struct stat st;
        if (::stat(exe.constData(), &st) == 0 && sameFile(st, target)) {
            found = true;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

int copyData(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += w;
        }
    }
}

// Gives the unnamed file `fd` a name from `pattern` (its "XXXXXX" filled in place). 0 or an errno.
int linkUnnamed(int fd, QByteArray& pattern)
{
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const qsizetype at = pattern.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (qsizetype i = at; i < pattern.size(); ++i)
            pattern[i] = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, pattern.constData(),
                     AT_SYMLINK_FOLLOW) == 0) {
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// copyFileOver's work; 0 or an errno value.
int copyOver(const QString& source, const QString& target)
{
    if (source.isEmpty() || target.isEmpty())
        return ENOENT;
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(target);

    struct stat targetStat;
    if (::stat(dst.constData(), &targetStat) == 0) {
        if (S_ISDIR(targetStat.st_mode))
            return EISDIR;
        struct stat self;
        if ((::stat("/proc/self/exe", &self) == 0 && sameFile(self, targetStat)) ||
            isExecuting(targetStat)) {
            return ETXTBSY;
        }
    } else if (errno != ENOENT) {
        return errno;
    }

    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat srcStat;
    if (::fstat(in, &srcStat) != 0 || !S_ISREG(srcStat.st_mode)) {
        const int error = errno != 0 ? errno : EINVAL;
        ::close(in);
        return error;
    }

    // A short name of its own: the target's name with a suffix could pass the file system's
    // limit on a name (255 bytes) and make every copy onto a long name fail.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    QByteArray tmp = folder + "/.corvalin-copy.XXXXXX";
    // Unnamed until it is complete where the file system allows: a crash during the copy then
    // leaves no partial client behind.
    int out = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    bool named = out < 0;
    if (named)
        out = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }

    int error = copyData(in, out);
    // An installed program that others may replace would run their code as ours: whatever the
    // download's mode, the copy is writable by its owner only (and never set-id).
    if (error == 0 && ::fchmod(out, srcStat.st_mode & kCopyModeMask) != 0)
        error = errno;
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    if (error == 0 && !named) {
        error = linkUnnamed(out, tmp);
        named = error == 0;
    }
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error == 0 && ::rename(tmp.constData(), dst.constData()) != 0)
        error = errno;
    if (error != 0 && named)
        ::unlink(tmp.constData());
    return error;
}

} // namespace

Result<void> copyFileOver(const QString& source, const QString& target)
{
    if (const int error = copyOver(source, target))
        return systemError(error, QStringLiteral("copying %1 over %2").arg(source, target));
    return {};
}

} // namespace Platform
