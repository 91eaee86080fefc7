#include "cache/cachethreads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct CacheThread
{
    quint64 id = 0;
    std::jthread thread;
};

struct CacheThreads
{
    std::list<CacheThread> running;
    quint64 lastId = 0;
    bool registered = false; // stopCacheThreads is a post routine of the application object
};

// Created on first use and never destroyed: the threads are joined by the application object's
// end, and nothing of them may be left for the static objects' destruction.
CacheThreads& cacheThreads()
{
    static auto* threads = new CacheThreads;
    return *threads;
}

thread_local std::stop_token t_stop;

// Joins the thread `id` once it has reported back: it is on its way out, so the join waits for
// no work.
void forgetThread(quint64 id)
{
    cacheThreads().running.remove_if([id](const CacheThread& t) { return t.id == id; });
}

} // namespace

void startCacheThread(std::function<void(std::stop_token)> work, std::function<void()> finished)
{
    CacheThreads& threads = cacheThreads();
    // The application object calls its post routines first thing in its destructor and then
    // forgets them: one registration per application object that has cache threads.
    if (!threads.registered) {
        qAddPostRoutine(stopCacheThreads);
        threads.registered = true;
    }
    // The thread reports back through a queued call, never a blocking one: the user-interface
    // thread may be joining it at that moment. A call still queued when the application ends is
    // dropped with it.
    QCoreApplication* app = QCoreApplication::instance();
    const quint64 id = ++threads.lastId;
    std::jthread thread(
        [app, id, work = std::move(work), finished = std::move(finished)](std::stop_token stop) {
            t_stop = stop;
            work(stop);
            if (!app || stop.stop_requested())
                return;
            QMetaObject::invokeMethod(
                app,
                [id, finished] {
                    forgetThread(id);
                    if (finished)
                        finished();
                },
                Qt::QueuedConnection);
        });
    threads.running.push_back(CacheThread{id, std::move(thread)});
}

void stopCacheThreads()
{
    CacheThreads& threads = cacheThreads();
    std::list<CacheThread> running = std::move(threads.running);
    threads.running.clear();
    // Stopped before the application's end, that end has nothing left to stop; a later start
    // registers anew.
    if (threads.registered) {
        qRemovePostRoutine(stopCacheThreads);
        threads.registered = false;
    }
    for (CacheThread& t : running)
        t.thread.request_stop();
    running.clear(); // each joins its thread
}

bool waitUnlessStopped(const std::stop_token& stop, std::chrono::milliseconds period)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, period, [] { return false; });
    return !stop.stop_requested();
}

int runningCacheThreads()
{
    return int(cacheThreads().running.size());
}

std::stop_token cacheThreadStopToken()
{
    return t_stop;
}

bool runOnUiThread(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    struct Call
    {
        std::mutex mutex;
        std::condition_variable_any done;
        bool ran = false;
        bool cancelled = false;
    };
    auto call = std::make_shared<Call>();
    // `work` runs under the call's lock: a waiter that gives up takes the lock first, so the work
    // never runs once the waiter (whose data it may use) has gone on.
    const bool posted = QMetaObject::invokeMethod(
        app,
        [call, work = std::move(work)] {
            std::lock_guard lock(call->mutex);
            if (call->cancelled)
                return;
            work();
            call->ran = true;
            call->done.notify_all();
        },
        Qt::QueuedConnection);
    if (!posted)
        return false;
    std::unique_lock lock(call->mutex);
    if (call->done.wait(lock, t_stop, [&call] { return call->ran; }))
        return true;
    call->cancelled = true;
    return false;
}
