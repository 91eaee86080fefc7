#pragma once

#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>

// How often pages may start the user's browser: at most once a second and five times a minute,
// whatever they do. A page that asks more often only gets its requests dropped; a player cannot
// click faster than that to any purpose.
class OpenerThrottle final
{
public:
    // Milliseconds since any fixed origin; must never go backwards.
    using Clock = std::function<qint64()>;

    static constexpr qint64 kMinGapMs = 1000;
    static constexpr qint64 kWindowMs = 60 * 1000;
    static constexpr int kPerWindow = 5;

    // `clock`: a monotonic clock; the system's steady clock when empty.
    explicit OpenerThrottle(Clock clock = {});

    // Whether a start now keeps to the limits; if so, it is counted.
    bool admit();

    // The one every page of the process goes through.
    static OpenerThrottle& forPages();

    // Replaces the clock and forgets the starts counted so far (tests step through time).
    void setClock(Clock clock);

private:
    Clock m_clock;
    std::deque<qint64> m_starts; // within the last window, oldest first
};

// Hands `address` to the user's browser for a page, if OpenerThrottle::forPages() admits it;
// a dropped one is said on the debug sink. True when the opener was started.
bool openForPage(const QString& address);
