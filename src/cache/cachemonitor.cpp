#include "cache/cachemonitor.h"

#include "cache/cachethreads.h"
#include "cache/logcategory.h"

namespace {

// The monitor's own wait and stop, from the stop token of the thread it runs on.
void runMonitor(const std::stop_token& stop, CacheMonitorHooks hooks)
{
    hooks.sleep = [stop](std::chrono::milliseconds period) {
        return waitUnlessStopped(stop, period);
    };
    hooks.keepRunning = [stop] {
        return !stop.stop_requested();
    };
    cacheMonitor(std::move(hooks));
}

} // namespace

void cacheMonitor(CacheMonitorHooks hooks)
{
    if (!hooks.sleep)
        hooks.sleep = [](std::chrono::milliseconds d) {
            return waitUnlessStopped(cacheThreadStopToken(), d);
        };
    if (!hooks.keepRunning)
        hooks.keepRunning = [] {
            return true;
        };

    // Measured once only (and printed as the signed number the log has always shown): a cache that
    // is large at start is cleaned every period from then on.
    const quint32 measured = hooks.measure ? hooks.measure() : 0;
    while (hooks.keepRunning()) {
        if (!hooks.sleep(hooks.period))
            return;
        qCDebug(lcCache).noquote() << QStringLiteral("***************memory:%1。************")
                                          .arg(static_cast<qint32>(measured));
        if (measured > kCacheMonitorThreshold && hooks.clean)
            hooks.clean();
    }
}

CacheMonitorThread::CacheMonitorThread(CacheMonitorHooks hooks)
    : m_thread(runMonitor, std::move(hooks))
{}

CacheMonitorThread::~CacheMonitorThread()
{
    stop();
}

void CacheMonitorThread::requestStop()
{
    m_thread.request_stop();
}

void CacheMonitorThread::stop()
{
    requestStop();
    if (m_thread.joinable())
        m_thread.join();
}

void startCacheMonitorThread(CacheMonitorHooks hooks)
{
    startCacheThread([hooks = std::move(hooks)](std::stop_token stop) { runMonitor(stop, hooks); });
}
