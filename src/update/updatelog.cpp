#include "update/updatelog.h"

#include "platform/folderlock.h"
#include "settings/settings.h"

#include <QFile>

namespace {

QString padded(int value)
{
    return QString::number(value).rightJustified(2, u' ');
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

Platform::Result<void> writeUpdateLog(const QString& message)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    const bool haveLocal = now != std::time_t(-1) && ::localtime_r(&now, &local) != nullptr;
    const QByteArray line = utf16le(formatUpdateLogLine(haveLocal ? &local : nullptr, message) +
                                    QStringLiteral("\r\n"));

    QFile file(updateLogPath());
    // A new log gets 0644, like any file the user makes.
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ReadOther)) {
        return Platform::Error<>{0, file.errorString()};
    }
    // Exclusive for the time of one line; a held file means the line is dropped, not queued.
    bool written = false;
    {
        const Platform::FileTryLock lock(file);
        if (!lock.isHeld())
            return Platform::Error<>{0, QStringLiteral("the update log is held by another writer")};
        written = file.write(line) == line.size();
    }
    file.close();
    if (!written || file.error() != QFileDevice::NoError)
        return Platform::Error<>{0, file.errorString()};
    return {};
}
