#include "cache/cachemonitor.h"

#include "platform/debugsink.h"

#include <thread>

void CacheMonitor(CacheMonitorHooks hooks)
{
    if (!hooks.sleep)
        hooks.sleep = [](std::chrono::milliseconds d) {
            std::this_thread::sleep_for(d);
        };
    if (!hooks.keepRunning)
        hooks.keepRunning = [] {
            return true;
        };

    // Measured once only (and printed as the signed number the log has always shown): a cache that
    // is large at start is cleaned every period from then on.
    const quint32 measured = hooks.measure ? hooks.measure() : 0;
    while (hooks.keepRunning()) {
        hooks.sleep(hooks.period);
        Platform::debugOutput(QStringLiteral("***************memory:%1。************\r\n")
                                  .arg(static_cast<qint32>(measured)));
        if (measured > kCacheMonitorThreshold && hooks.clean)
            hooks.clean();
    }
}
