#include "web/openerthrottle.h"

#include "platform/urlopener.h"
#include "web/logcategory.h"

#include <QDeadlineTimer>

namespace {

OpenerThrottle::Clock steadyClock()
{
    return [] {
        return QDeadlineTimer::current(Qt::PreciseTimer).deadline();
    };
}

} // namespace

OpenerThrottle::OpenerThrottle(Clock clock)
    : m_clock(clock ? std::move(clock) : steadyClock())
{}

void OpenerThrottle::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : steadyClock();
    m_starts.clear();
}

bool OpenerThrottle::admit()
{
    const qint64 now = m_clock();
    while (!m_starts.empty() && now - m_starts.front() >= kWindowMs)
        m_starts.pop_front();
    if (!m_starts.empty() && now - m_starts.back() < kMinGapMs)
        return false;
    if (m_starts.size() >= std::size_t(kPerWindow))
        return false;
    m_starts.push_back(now);
    return true;
}

OpenerThrottle& OpenerThrottle::forPages()
{
    static OpenerThrottle throttle;
    return throttle;
}

bool openForPage(const QString& address)
{
    if (!Platform::isExternallyOpenable(address))
        return false;
    if (!OpenerThrottle::forPages().admit()) {
        qCDebug(lcWeb).noquote() << QStringLiteral("浏览器启动过于频繁,未打开:%1").arg(address);
        return false;
    }
    return Platform::openUrlExternally(address);
}
