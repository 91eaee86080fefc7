#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>

// What the cache monitor needs from the rest of the client. Tests replace the pieces; the
// launcher's monitor uses the browser cache and real sleeps.
struct CacheMonitorHooks
{
    // The measured value: the size the first browser-cache entry needs (0 for an empty cache).
    std::function<quint32()> measure;
    // One complete cleaning.
    std::function<void()> clean;
    // Waits one period. The default sleeps the calling thread.
    std::function<void(std::chrono::milliseconds)> sleep;
    // Asked before every cycle; the default never stops.
    std::function<bool()> keepRunning;
    std::chrono::milliseconds period{10000};
};

// Cleaning threshold: a measured value above it cleans every period.
inline constexpr quint32 kCacheMonitorThreshold = 500;

// The monitor's thread procedure: measures once, then every period writes the measured value to
// the debug sink and cleans when it is above the threshold. Returns only when keepRunning says so.
void CacheMonitor(CacheMonitorHooks hooks);
