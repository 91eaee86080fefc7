#include "platform/process.h"

#include "platform/folders.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform {
namespace {

ssize_t readFully(int fd, void* buffer, size_t size)
{
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

void writeFully(int fd, const void* buffer, size_t size)
{
    ssize_t n;
    do {
        n = ::write(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
}

} // namespace

Result<qint64> startProcess(const QString& application, const QString& commandLine)
{
    const auto failed = [&application](int error) {
        return systemError(error, QStringLiteral("starting ") + application);
    };
    const QByteArray path = QFile::encodeName(application);
    const QByteArray arg0 = QFile::encodeName(commandLine.isEmpty() ? application : commandLine);
    if (path.isEmpty())
        return failed(ENOENT);

    // Everything the children need is prepared before fork(): after it, only async-signal-safe
    // calls are allowed. The grandchild reports its pid, or the errno of a failed exec, through
    // a close-on-exec pipe; the intermediate child exits at once so the program never becomes
    // our zombie and lives on after we end, as a started program should.
    char* const argv[] = {const_cast<char*>(arg0.constData()), nullptr};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return failed(errno);

    const pid_t middle = ::fork();
    if (middle < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return failed(error);
    }
    if (middle == 0) {
        ::close(fds[0]);
        ::setsid();
        const pid_t child = ::fork();
        if (child < 0) {
            const int report[2] = {0, errno};
            writeFully(fds[1], report, sizeof report);
            ::_exit(1);
        }
        if (child == 0) {
            ::execv(path.constData(), argv);
            const int report[2] = {-1, errno};
            writeFully(fds[1], report, sizeof report);
            ::_exit(127);
        }
        const int report[2] = {static_cast<int>(child), 0};
        writeFully(fds[1], report, sizeof report);
        ::_exit(0);
    }

    ::close(fds[1]);
    // Messages: {pid, 0} from the intermediate child, {-1, errno} from a failed exec,
    // {0, errno} from a failed second fork. End of file once both writers are gone.
    pid_t child = 0;
    int error = 0;
    int report[2];
    while (readFully(fds[0], report, sizeof report) == sizeof report) {
        if (report[0] > 0)
            child = report[0];
        else
            error = report[1] != 0 ? report[1] : ECHILD;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }

    if (child <= 0 || error != 0)
        return failed(error != 0 ? error : ECHILD);
    return qint64(child);
}

QString executablePath()
{
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return {};
    return pathFromBytes(QByteArray(buffer, n)).value_or(QString());
}

SocketPeer socketPeer(qintptr socketDescriptor)
{
    SocketPeer peer;
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials) || credentials.pid <= 0)
        return peer;
    peer.known = true;
    peer.pid = credentials.pid;
    peer.sameUser = credentials.uid == ::geteuid();
    return peer;
}

bool runsExecutable(qint64 pid, const QString& path)
{
    // Compared as files: /proc/<pid>/exe leads to the very file the process runs, even when its
    // name has been replaced since.
    struct stat running;
    struct stat wanted;
    const QByteArray exe = "/proc/" + QByteArray::number(pid) + "/exe";
    const QByteArray file = QFile::encodeName(path);
    return pid > 0 && !file.isEmpty() && ::stat(exe.constData(), &running) == 0 &&
           ::stat(file.constData(), &wanted) == 0 && running.st_dev == wanted.st_dev &&
           running.st_ino == wanted.st_ino;
}

} // namespace Platform
