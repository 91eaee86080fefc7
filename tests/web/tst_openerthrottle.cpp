// How often pages may start the user's browser, on a clock the test steps.
#include "web/openerthrottle.h"

#include <QTest>

class TestOpenerThrottle final : public QObject
{
    Q_OBJECT

private slots:
    void pace_data();
    void pace();
};

void TestOpenerThrottle::pace_data()
{
    // The moments (ms) of the starts asked for, and which of them are let through.
    QTest::addColumn<QList<qint64>>("asked");
    QTest::addColumn<QList<bool>>("admitted");
    QTest::newRow("one") << QList<qint64>{0} << QList<bool>{true};
    QTest::newRow("a burst: the first only")
        << QList<qint64>{0, 1, 2, 999} << QList<bool>{true, false, false, false};
    QTest::newRow("a second apart")
        << QList<qint64>{0, 1000, 2000} << QList<bool>{true, true, true};
    QTest::newRow("five a minute, the sixth waits for the first to age")
        << QList<qint64>{0, 1000, 2000, 3000, 4000, 5000, 59999, 60000}
        << QList<bool>{true, true, true, true, true, false, false, true};
    QTest::newRow("a dropped start does not count")
        << QList<qint64>{0, 500, 1000, 1500, 2000} << QList<bool>{true, false, true, false, true};
}

void TestOpenerThrottle::pace()
{
    QFETCH(QList<qint64>, asked);
    QFETCH(QList<bool>, admitted);
    qint64 now = 0;
    OpenerThrottle throttle([&now] { return now; });
    for (qsizetype i = 0; i < asked.size(); ++i) {
        now = asked.at(i);
        QCOMPARE(throttle.admit(), admitted.at(i));
    }
}

QTEST_APPLESS_MAIN(TestOpenerThrottle)
#include "tst_openerthrottle.moc"
