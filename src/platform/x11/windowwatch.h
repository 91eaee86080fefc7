#pragma once

#include "platform/x11/connection.h"

#include <QObject>

class QSocketNotifier;

namespace Platform {

// What becomes of a window of any process, as the X server reports it over a connection of its
// own (the toolkit's takes no events of other programs' windows): its end, and each change of one
// of its properties. Signals arrive on this object's thread, from its event loop.
class WindowWatch final : public QObject
{
    Q_OBJECT

public:
    explicit WindowWatch(QObject* parent = nullptr);
    ~WindowWatch() override;

    // Starts watching `window` and its property `property`. False, with nothing watched, when
    // the window is gone already or there is no X server.
    bool watch(WindowId window, const char* property);
    void stop();

signals:
    void gone();
    // The property was set, changed or deleted (a set to the same value counts).
    void propertyChanged();

private:
    void drain();

    XConnection m_connection;
    QSocketNotifier* m_notifier = nullptr;
    WindowId m_window = 0;
    quint32 m_property = 0;
};

} // namespace Platform
