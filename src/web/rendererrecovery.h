#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

// What a browser view does when the process that renders its page ends abnormally (crashed or
// killed). The first time it reloads. Another abnormal end within a minute of that reload means
// the page cannot be kept alive: the view then stops reloading and leaves an error page in place,
// rather than loop. Once a minute has passed without an abnormal end, the next one reloads again.
class RendererRecovery final
{
public:
    enum class Action
    {
        Reload,
        GiveUp
    };

    // Milliseconds since any fixed origin; must never go backwards.
    using Clock = std::function<qint64()>;

    // An abnormal end this long after the last reload (or sooner) gives up.
    static constexpr qint64 kWindowMs = 60 * 1000;

    // `clock`: a monotonic clock; the system's steady clock when empty.
    explicit RendererRecovery(Clock clock = {});

    // Records an abnormal end now and says what to do about it.
    Action onAbnormalTermination();

private:
    Clock m_clock;
    std::optional<qint64> m_lastReloadAt;
};
