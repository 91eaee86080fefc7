// Starts a cache monitor with the real period, leaves the event loop and ends as the client does,
// through the application object's destruction. Standard output tells the order of the ends:
// "measured", "event loop left", "monitor thread ended", "application object gone".

#include "cache/cachemonitor.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace {

void say(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

// Destroyed when the monitor's thread ends.
struct ThreadEndMark
{
    ~ThreadEndMark() { say("monitor thread ended"); }
};

} // namespace

int main(int argc, char* argv[])
{
    {
        QCoreApplication app(argc, argv);
        std::atomic<bool> measured = false;
        CacheMonitorHooks hooks;
        hooks.measure = [&measured] {
            static thread_local ThreadEndMark mark;
            (void)mark;
            say("measured");
            measured = true;
            return quint32(501);
        };
        startCacheMonitorThread(std::move(hooks));
        // Once the monitor is in its first wait of 10 s.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            if (measured)
                QCoreApplication::quit();
        });
        poll.start(10);
        app.exec();
        say("event loop left");
    }
    say("application object gone");
    return 0;
}
