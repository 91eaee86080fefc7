#include "cache/cachemonitor.h"
#include "cache/cachethreads.h"
#include "platform/debugsink.h"
#include "support/processwait.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <atomic>
#include <semaphore>

using namespace std::chrono_literals;

namespace {

// Events from the test and from the monitor's thread, in the order they happened.
class EventLog final
{
public:
    void add(const QString& event)
    {
        QMutexLocker lock(&m_mutex);
        m_events << event;
    }
    QStringList events()
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    bool contains(const QString& event) { return events().contains(event); }

private:
    QMutex m_mutex;
    QStringList m_events;
};

EventLog* g_log = nullptr;

// Lives as long as the thread that first touches it: its destruction is the thread's last act,
// which a join waits for and a detached thread does not.
struct ThreadEndMark
{
    ~ThreadEndMark()
    {
        if (g_log)
            g_log->add(QStringLiteral("thread ended"));
    }
};

void markThreadEnd()
{
    static thread_local ThreadEndMark mark;
    (void)mark;
}

const QString kMemoryLine = QStringLiteral("***************memory:501。************\r\n");

} // namespace

class TestCacheMonitor final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cycles_data();
    void cycles();
    void stopIsPromptAndJoins_data();
    void stopIsPromptAndJoins();
    void stopAllStopsEveryMonitor();
    void applicationEndStopsTheMonitor();
    void stopEndsAWaitForTheUiThread();
};

void TestCacheMonitor::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("corvalin.debug=true"));
}

void TestCacheMonitor::cleanup()
{
    Platform::setDebugObserver({});
    g_log = nullptr;
}

void TestCacheMonitor::cycles_data()
{
    QTest::addColumn<quint32>("measured");
    QTest::addColumn<bool>("cleans");

    QTest::newRow("empty cache") << quint32(0) << false;
    QTest::newRow("500 never cleans") << quint32(500) << false;
    QTest::newRow("501 cleans every period") << quint32(501) << true;
    QTest::newRow("large") << quint32(70000) << true;
}

void TestCacheMonitor::cycles()
{
    QFETCH(quint32, measured);
    QFETCH(bool, cleans);

    // The events in order, with a test clock instead of real sleeps.
    QStringList events;
    Platform::setDebugObserver([&events](const QString& line) { events << line; });
    int measurements = 0;
    const int cycles = 3;
    CacheMonitorHooks hooks;
    hooks.measure = [&] {
        ++measurements;
        events << QStringLiteral("measure");
        return measured;
    };
    hooks.clean = [&] {
        events << QStringLiteral("clean");
    };
    hooks.sleep = [&](std::chrono::milliseconds d) {
        events << QStringLiteral("sleep %1").arg(d.count());
        return true;
    };
    int asked = 0;
    hooks.keepRunning = [&] {
        return asked++ < cycles;
    };
    cacheMonitor(hooks);
    Platform::setDebugObserver({});

    QStringList expected{QStringLiteral("measure")};
    const QString line = QStringLiteral("***************memory:%1。************\r\n").arg(measured);
    for (int i = 0; i < cycles; ++i) {
        expected << QStringLiteral("sleep 10000") << line;
        if (cleans)
            expected << QStringLiteral("clean");
    }
    QCOMPARE(events, expected);
    QCOMPARE(measurements, 1);
}

void TestCacheMonitor::stopIsPromptAndJoins_data()
{
    QTest::addColumn<QString>("phase"); // where the monitor is when it is told to stop
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<QStringList>("expected");

    const QString measure = QStringLiteral("measure");
    const QString ended = QStringLiteral("thread ended");
    const QString returned = QStringLiteral("stop returned");
    QTest::newRow("measuring") << measure << 10000 << QStringList{measure, ended, returned};
    // The first wait of a full period has begun or is about to: either way it ends at once.
    QTest::newRow("waiting") << QStringLiteral("wait") << 10000
                             << QStringList{measure, ended, returned};
    // A cleaning under way is finished, and no cycle follows it.
    QTest::newRow("cleaning") << QStringLiteral("clean") << 10
                              << QStringList{measure,
                                             kMemoryLine,
                                             QStringLiteral("clean begins"),
                                             QStringLiteral("clean ends"),
                                             ended,
                                             returned};
}

void TestCacheMonitor::stopIsPromptAndJoins()
{
    QFETCH(QString, phase);
    QFETCH(int, periodMs);
    QFETCH(QStringList, expected);

    EventLog log;
    g_log = &log;
    Platform::setDebugObserver([&log](const QString& line) { log.add(line); });
    std::binary_semaphore gate(0); // holds the measurement or the first cleaning

    CacheMonitorHooks hooks;
    hooks.period = std::chrono::milliseconds(periodMs);
    hooks.measure = [&] {
        markThreadEnd();
        log.add(QStringLiteral("measure"));
        if (phase == QLatin1String("measure"))
            gate.acquire();
        return quint32(501);
    };
    std::atomic<int> cleanings = 0;
    hooks.clean = [&] {
        log.add(QStringLiteral("clean begins"));
        if (cleanings++ == 0)
            gate.acquire();
        log.add(QStringLiteral("clean ends"));
    };
    auto monitor = std::make_unique<CacheMonitorThread>(hooks);
    const QString reached = phase == QLatin1String("clean") ? QStringLiteral("clean begins")
                                                            : QStringLiteral("measure");
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(reached), 10000);

    QElapsedTimer stopping;
    stopping.start();
    // The held step goes on only once the stop is asked for, so no further cycle can slip in.
    std::atomic<bool> stopAsked = false;
    std::thread stopper([&] {
        monitor->requestStop();
        stopAsked = true;
        monitor->stop();
        log.add(QStringLiteral("stop returned"));
    });
    QTRY_VERIFY(stopAsked.load());
    if (phase != QLatin1String("wait"))
        gate.release();
    stopper.join();

    // Well within one period of 10 s, the monitor's thread over when stop returned.
    QVERIFY2(stopping.elapsed() < 3000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(log.events(), expected);
    monitor.reset(); // a second stop finds nothing to do
    QCOMPARE(log.events(), expected);
}

void TestCacheMonitor::stopAllStopsEveryMonitor()
{
    EventLog log;
    g_log = &log;
    std::atomic<int> measured = 0;
    CacheMonitorHooks hooks;
    hooks.measure = [&] {
        markThreadEnd();
        ++measured;
        return quint32(0);
    };
    startCacheMonitorThread(hooks);
    startCacheMonitorThread(hooks);
    QTRY_COMPARE(measured.load(), 2);

    QElapsedTimer stopping;
    stopping.start();
    stopCacheThreads();
    QVERIFY2(stopping.elapsed() < 3000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(log.events(), QStringList(2, QStringLiteral("thread ended")));
    stopCacheThreads();

    // Started again after a stop, a monitor runs again.
    startCacheMonitorThread(hooks);
    QTRY_COMPARE(measured.load(), 3);
    stopCacheThreads();
    QCOMPARE(log.events(), QStringList(3, QStringLiteral("thread ended")));
}

void TestCacheMonitor::applicationEndStopsTheMonitor()
{
    // A program that starts a monitor with the real period and cleans at once, then leaves its
    // event loop: the application object's end stops and joins the monitor.
    QProcess program;
    program.start(QStringLiteral(MONITOR_EXIT_PROBE_PATH), {});
    QVERIFY(program.waitForStarted(10000));
    QElapsedTimer running;
    running.start();
    QVERIFY(hasEnded(program, 30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Without the stop the process would end with the monitor still in its first wait.
    QVERIFY2(running.elapsed() < 8000, qPrintable(QString::number(running.elapsed())));
    const QStringList lines =
        QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{QStringLiteral("measured"), QStringLiteral("event loop left"),
                                 QStringLiteral("monitor thread ended"),
                                 QStringLiteral("application object gone")}));
}

void TestCacheMonitor::stopEndsAWaitForTheUiThread()
{
    // A cache thread waiting for work on the user-interface thread does not hold up that thread
    // when it stops and joins the cache threads (as the application's end does): the wait ends,
    // and the work, no longer wanted, never runs.
    std::binary_semaphore asking(0);
    std::atomic<int> result = -1;
    bool ran = false;
    startCacheThread([&](std::stop_token) {
        asking.release();
        result = runOnUiThread([&ran] { ran = true; }) ? 1 : 0;
    });
    asking.acquire();
    QElapsedTimer stopping;
    stopping.start();
    stopCacheThreads(); // no events are handled meanwhile: the work stays queued
    QVERIFY2(stopping.elapsed() < 3000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(result.load(), 0);
    QCoreApplication::sendPostedEvents();
    QVERIFY(!ran);

    // Otherwise the work runs on the user-interface thread and the cache thread goes on.
    std::atomic<bool> onUiThread = false;
    startCacheThread([&](std::stop_token) {
        const bool done = runOnUiThread([&] {
            onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        result = done ? 1 : 0;
    });
    QTRY_COMPARE(result.load(), 1);
    QVERIFY(onUiThread.load());
    QTRY_COMPARE(runningCacheThreads(), 0);
}

QTEST_GUILESS_MAIN(TestCacheMonitor)
#include "tst_cachemonitor.moc"
