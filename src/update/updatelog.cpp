#include "update/updatelog.h"

#include "settings/settings.h"

#include <QFile>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString padded(int value)
{
    return QString::number(value).rightJustified(2, u' ');
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QByteArray utf16le(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

QString updateLogPath()
{
    const QString folder = userDataFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("res/update.log");
}

QString formatUpdateLogLine(const std::tm* local, const QString& message)
{
    const int year = local ? local->tm_year + 1900 : 0;
    const int month = local ? local->tm_mon + 1 : 0;
    const int day = local ? local->tm_mday : 0;
    const int hour = local ? local->tm_hour : -1;
    const int minute = local ? local->tm_min : -1;
    const int second = local ? local->tm_sec : -1;
    return padded(year) + u'-' + padded(month) + u'-' + padded(day) + u' ' + padded(hour) + u':' +
           padded(minute) + u':' + padded(second) + QStringLiteral(" : \tUpdateModule\t") + message;
}

int writeUpdateLog(const QString& message)
{
    try {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        const bool haveLocal = now != std::time_t(-1) && ::localtime_r(&now, &local) != nullptr;
        const QByteArray line = utf16le(formatUpdateLogLine(haveLocal ? &local : nullptr, message) +
                                        QStringLiteral("\r\n"));

        const QByteArray path = QFile::encodeName(updateLogPath());
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return -1;
        // Exclusive for the time of one line; a held file means the line is dropped, not queued.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        const bool written = writeAll(fd, line.constData(), line.size());
        ::flock(fd, LOCK_UN);
        return (::close(fd) == 0 && written) ? 0 : -1;
    } catch (const std::exception&) {
        return -1;
    }
}
