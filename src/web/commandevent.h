#pragma once

#include <QEvent>

// A numbered command delivered synchronously to a window with QCoreApplication::sendEvent, the
// way a command message is sent: the sender continues once the receiver has handled it.
// Receivers pick it up in event() or customEvent().
class CommandEvent final : public QEvent
{
public:
    explicit CommandEvent(int id)
        : QEvent(type())
        , m_id(id)
    {}

    int id() const { return m_id; }

    static QEvent::Type type()
    {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }

private:
    int m_id = 0;
};
