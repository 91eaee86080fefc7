/*
 * Measures each abnormal end against the last granted reload: 60000 ms later still gives up, 60001
 * reloads. Giving up leaves the stored time unchanged.
 */
#include "web/rendererrecovery.h"

#include <QDeadlineTimer>

RendererRecovery::RendererRecovery(Clock clock)
    : m_clock(clock ? std::move(clock)
                    : Clock([] { return QDeadlineTimer::current(Qt::PreciseTimer).deadline(); }))
{}

RendererRecovery::Action RendererRecovery::onAbnormalTermination()
{
    const qint64 now = m_clock();
    if (m_lastReloadAt && now - *m_lastReloadAt <= kWindowMs)
        return Action::GiveUp;
    m_lastReloadAt = now;
    return Action::Reload;
}
