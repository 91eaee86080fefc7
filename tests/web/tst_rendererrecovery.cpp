#include "web/rendererrecovery.h"

#include <QTest>

#include <vector>

using Action = RendererRecovery::Action;

Q_DECLARE_METATYPE(std::vector<qint64>)
Q_DECLARE_METATYPE(std::vector<Action>)

class TestRendererRecovery final : public QObject
{
    Q_OBJECT

private slots:
    void sequence_data();
    void sequence();
    void systemClockGivesUpOnAQuickSecondEnd();
};

void TestRendererRecovery::sequence_data()
{
    QTest::addColumn<std::vector<qint64>>("endsAt");
    QTest::addColumn<std::vector<Action>>("expected");

    constexpr qint64 minute = RendererRecovery::kWindowMs;
    // The clock starts far from zero, so a reload recorded at time 0 cannot pass for "none yet".
    constexpr qint64 t0 = 5'000'000;

    QTest::newRow("first end reloads") << std::vector<qint64>{t0} << std::vector{Action::Reload};
    QTest::newRow("first end at clock zero reloads")
        << std::vector<qint64>{0} << std::vector{Action::Reload};
    QTest::newRow("second end at once gives up")
        << std::vector<qint64>{t0, t0} << std::vector{Action::Reload, Action::GiveUp};
    QTest::newRow("second end a second later gives up")
        << std::vector<qint64>{t0, t0 + 1000} << std::vector{Action::Reload, Action::GiveUp};
    QTest::newRow("second end exactly a minute later gives up")
        << std::vector<qint64>{t0, t0 + minute} << std::vector{Action::Reload, Action::GiveUp};
    QTest::newRow("second end just over a minute later reloads")
        << std::vector<qint64>{t0, t0 + minute + 1} << std::vector{Action::Reload, Action::Reload};
    QTest::newRow("ends keep giving up inside the minute")
        << std::vector<qint64>{t0, t0 + 10, t0 + 20'000}
        << std::vector{Action::Reload, Action::GiveUp, Action::GiveUp};
    // The minute runs from the last reload, not from the last end: ends that gave up do not
    // push it further.
    QTest::newRow("after giving up, a minute past the reload reloads again")
        << std::vector<qint64>{t0, t0 + 50'000, t0 + minute + 1}
        << std::vector{Action::Reload, Action::GiveUp, Action::Reload};
    QTest::newRow("a new reload opens a new minute")
        << std::vector<qint64>{t0, t0 + 2 * minute, t0 + 2 * minute + 5}
        << std::vector{Action::Reload, Action::Reload, Action::GiveUp};
}

void TestRendererRecovery::sequence()
{
    QFETCH(std::vector<qint64>, endsAt);
    QFETCH(std::vector<Action>, expected);
    QCOMPARE(endsAt.size(), expected.size());

    qint64 now = 0;
    RendererRecovery recovery([&now] { return now; });
    for (size_t i = 0; i < endsAt.size(); ++i) {
        now = endsAt[i];
        QCOMPARE(recovery.onAbnormalTermination(), expected[i]);
    }
}

// Without a clock of its own the policy runs on the system's; two ends in a row are well inside
// a minute of each other.
void TestRendererRecovery::systemClockGivesUpOnAQuickSecondEnd()
{
    RendererRecovery recovery;
    QCOMPARE(recovery.onAbnormalTermination(), Action::Reload);
    QCOMPARE(recovery.onAbnormalTermination(), Action::GiveUp);
}

QTEST_GUILESS_MAIN(TestRendererRecovery)
#include "tst_rendererrecovery.moc"
