#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <thread>

// What the cache monitor needs from the rest of the client. Tests replace the pieces; the
// launcher's monitor uses the browser cache and a wait that stopping cuts short.
struct CacheMonitorHooks
{
    // The measured value: the size the first browser-cache entry needs (0 for an empty cache).
    std::function<quint32()> measure;
    // One complete cleaning.
    std::function<void()> clean;
    // Waits one period; false when the wait ended early because the monitor is to stop. The
    // default waits for the whole period, or until the cache thread it runs on is asked to stop.
    std::function<bool(std::chrono::milliseconds)> sleep;
    // Asked before every cycle; the default never stops.
    std::function<bool()> keepRunning;
    std::chrono::milliseconds period{10000};
};

// Cleaning threshold: a measured value above it cleans every period.
inline constexpr quint32 kCacheMonitorThreshold = 500;

// The monitor's thread procedure: measures once, then every period writes the measured value to
// the debug sink and cleans when it is above the threshold. Returns when keepRunning says so or
// when a wait ends early; a wait cut short neither writes nor cleans.
void cacheMonitor(CacheMonitorHooks hooks);

// The monitor on a thread of its own, with its own wait and stop in place of the hooks' sleep and
// keepRunning. Stopping wakes the wait at once, so it takes only as long as a cleaning that is
// under way, never the rest of a period.
class CacheMonitorThread final
{
public:
    explicit CacheMonitorThread(CacheMonitorHooks hooks);
    // stop()
    ~CacheMonitorThread();
    CacheMonitorThread(const CacheMonitorThread&) = delete;
    CacheMonitorThread& operator=(const CacheMonitorThread&) = delete;

    // Asks the monitor to end without waiting for it; no cycle begins after this.
    void requestStop();
    // requestStop(), then waits until the thread has ended. Any thread but the monitor's own.
    void stop();

private:
    std::jthread m_thread;
};

// Starts a monitor on a cache thread (startCacheThread): it runs until stopCacheThreads() or the
// end of the application object, whichever comes first, so it never runs while the application
// and static objects are destroyed. Call on the user-interface thread once the application object
// exists.
void startCacheMonitorThread(CacheMonitorHooks hooks);
