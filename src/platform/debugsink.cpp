#include "platform/debugsink.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace Platform {
namespace {

constexpr char kOurs[] = "corvalin";

// "corvalin" itself and every "corvalin.<name>".
bool isOurs(const char* category)
{
    constexpr size_t length = sizeof(kOurs) - 1;
    if (!category || std::strncmp(category, kOurs, length) != 0)
        return false;
    return category[length] == '\0' || category[length] == '.';
}

// Qt reads the rule "corvalin.debug=true" as the debug level of a category named "corvalin";
// this one is there to be asked what the rules say of it. Nothing logs through it.
QLoggingCategory& wholeClient()
{
    static QLoggingCategory category(kOurs, QtWarningMsg);
    return category;
}

std::atomic<QLoggingCategory::CategoryFilter> previousFilter{nullptr};
std::atomic<QtMessageHandler> previousHandler{nullptr};

QMutex& outputMutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<void(const QString&)>& observer()
{
    static std::function<void(const QString&)> fn;
    return fn;
}

void writeLocked(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// Qt calls every filter with its registry locked, so the previous filter may be asked here about
// the whole-client category too, and a rule change (the environment, setFilterRules) reaches all
// our categories at once.
void filterCategory(QLoggingCategory* category)
{
    const QLoggingCategory::CategoryFilter previous = previousFilter.load();
    if (!previous)
        return; // the first installation, before the previous filter is known; see below
    previous(category);
    if (category == &wholeClient() || !isOurs(category->categoryName()))
        return;
    previous(&wholeClient());
    if (wholeClient().isDebugEnabled())
        category->setEnabled(QtDebugMsg, true);
}

// No category name, no time, no pattern: readers of the log rely on the lines' exact bytes.
void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!isOurs(context.category)) {
        previousHandler.load()(type, context, message);
        return;
    }
    const QString line = message + QStringLiteral("\r\n");
    const QByteArray bytes = line.toUtf8();
    QMutexLocker lock(&outputMutex());
    writeLocked(bytes);
    if (observer())
        observer()(line);
}

} // namespace

void installDebugOutput()
{
    static const bool installed = [] {
        // Made before the filter runs: a category made inside a filter would wait for the lock
        // its caller holds.
        wholeClient();
        // Known before ours is in place, which may be called at once from another thread.
        previousHandler = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(handleMessage);
        previousFilter = QLoggingCategory::installFilter(filterCategory);
        // Installing runs the filter over every category made so far, but the first time it does
        // not know the previous filter yet: the second time it does.
        QLoggingCategory::installFilter(filterCategory);
        return true;
    }();
    (void)installed;
}

void reportToUser(const QString& message)
{
    const QByteArray bytes = QByteArrayLiteral("corvalin: ") + message.toLocal8Bit() + '\n';
    QMutexLocker lock(&outputMutex());
    writeLocked(bytes);
}

void setDebugObserver(std::function<void(const QString&)> fn)
{
    installDebugOutput();
    QMutexLocker lock(&outputMutex());
    observer() = std::move(fn);
}

} // namespace Platform
