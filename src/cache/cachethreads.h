#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

// The threads of the cache work (the monitor, the player's cleaning): one std::jthread each, whose
// stop token the work watches. They are owned here and stopped and joined when the application
// object ends, first thing in its destruction and before anything of it is torn down, or earlier
// through stopCacheThreads(). Nothing of them waits for the user-interface thread, so that thread
// can always stop and join them.

// Runs `work` on a new cache thread. When it returns, `finished` (when given) runs on the
// user-interface thread, unless the application object ends first. User-interface thread, once
// the application object exists.
void startCacheThread(std::function<void(std::stop_token)> work,
                      std::function<void()> finished = {});

// Asks every cache thread to stop, then waits until all have ended: all are woken first, so they
// end together. A later start begins anew. User-interface thread.
void stopCacheThreads();

// How many cache threads run or have not yet reported back.
int runningCacheThreads();

// The stop token of the cache thread that calls it; one that is never stopped on other threads.
std::stop_token cacheThreadStopToken();

// Runs `work` on the user-interface thread and waits until it is done; directly when already
// there. On a cache thread the wait ends early when the thread is asked to stop (the application
// is ending and joins it), and `work` then never runs. False when `work` did not run (also when
// there is no application object).
bool runOnUiThread(std::function<void()> work);

// Waits `period`, or less when a stop is requested through `stop`; false when the stop came first.
bool waitUnlessStopped(const std::stop_token& stop, std::chrono::milliseconds period);
