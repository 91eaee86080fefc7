#include "cache/cachemonitor.h"

#include "platform/debugsink.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

void cacheMonitor(CacheMonitorHooks hooks)
{
    if (!hooks.sleep)
        hooks.sleep = [](std::chrono::milliseconds d) {
            std::this_thread::sleep_for(d);
            return true;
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
        Platform::debugOutput(QStringLiteral("***************memory:%1。************\r\n")
                                  .arg(static_cast<qint32>(measured)));
        if (measured > kCacheMonitorThreshold && hooks.clean)
            hooks.clean();
    }
}

CacheMonitorThread::CacheMonitorThread(CacheMonitorHooks hooks)
{
    hooks.sleep = [this](std::chrono::milliseconds period) {
        return waitPeriod(period);
    };
    hooks.keepRunning = [this] {
        return !stopRequested();
    };
    m_thread = std::thread(cacheMonitor, std::move(hooks));
}

CacheMonitorThread::~CacheMonitorThread()
{
    stop();
}

bool CacheMonitorThread::waitPeriod(std::chrono::milliseconds period)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, period, [this] { return m_stopping; });
}

bool CacheMonitorThread::stopRequested()
{
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void CacheMonitorThread::requestStop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

void CacheMonitorThread::stop()
{
    requestStop();
    if (m_thread.joinable())
        m_thread.join();
}

namespace {

// Created on first use and never destroyed: the monitors are stopped by the application object's
// end, and nothing of them may be left for the static objects' destruction.
std::vector<std::unique_ptr<CacheMonitorThread>>& runningMonitors()
{
    static auto* monitors = new std::vector<std::unique_ptr<CacheMonitorThread>>;
    return *monitors;
}

} // namespace

void startCacheMonitorThread(CacheMonitorHooks hooks)
{
    auto& monitors = runningMonitors();
    // The application object calls its post routines first thing in its destructor and then
    // forgets them: one registration per application object that has monitors.
    if (monitors.empty())
        qAddPostRoutine(stopCacheMonitorThreads);
    monitors.push_back(std::make_unique<CacheMonitorThread>(std::move(hooks)));
}

void stopCacheMonitorThreads()
{
    auto monitors = std::move(runningMonitors());
    runningMonitors().clear();
    if (monitors.empty())
        return;
    // Stopped before the application's end: that end has nothing left to stop, and a later start
    // registers anew.
    qRemovePostRoutine(stopCacheMonitorThreads);
    for (const auto& monitor : monitors)
        monitor->requestStop();
    monitors.clear(); // each joins its thread
}
