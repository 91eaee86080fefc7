#include "cache/cachemonitor.h"
#include "platform/debugsink.h"

#include <QLoggingCategory>
#include <QTest>

using namespace std::chrono_literals;

class TestCacheMonitor final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cycles_data();
    void cycles();
};

void TestCacheMonitor::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("corvalin.debug=true"));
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
    };
    int asked = 0;
    hooks.keepRunning = [&] {
        return asked++ < cycles;
    };
    CacheMonitor(hooks);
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

QTEST_GUILESS_MAIN(TestCacheMonitor)
#include "tst_cachemonitor.moc"
