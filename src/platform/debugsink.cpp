#include "platform/debugsink.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

// Qt reads a rule "corvalin.debug=true" as "debug messages of category corvalin", so the sink
// is the debug level of the "corvalin" category.
Q_LOGGING_CATEGORY(lcCorvalinDebug, "corvalin", QtWarningMsg)

namespace Platform {
namespace {

QMutex& sinkMutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<void(const QString&)>& observer()
{
    static std::function<void(const QString&)> fn;
    return fn;
}

} // namespace

// The category says whether the sink is on; the text is written here rather than through
// qCDebug, whose message handler would add the category's name and a line end to every line, and
// readers of the log rely on its exact bytes.
void debugOutput(const QString& text)
{
    if (!lcCorvalinDebug().isDebugEnabled())
        return;
    const QString line = text + QStringLiteral("\r\n");
    const QByteArray bytes = line.toUtf8();
    QMutexLocker lock(&sinkMutex());
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    if (observer())
        observer()(line);
}

void reportToUser(const QString& message)
{
    const QByteArray bytes = QByteArrayLiteral("corvalin: ") + message.toLocal8Bit() + '\n';
    QMutexLocker lock(&sinkMutex());
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void setDebugObserver(std::function<void(const QString&)> fn)
{
    QMutexLocker lock(&sinkMutex());
    observer() = std::move(fn);
}

} // namespace Platform
