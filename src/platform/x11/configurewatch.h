#pragma once

#include "platform/windowid.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace Platform {

// Reports each new size or place the X server gives a window of this process, as the toolkit
// receives the server's configure notifications (inside the toolkit's event handling: a slot
// must not block).
class ConfigureWatch final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit ConfigureWatch(WindowId window, QObject* parent = nullptr);
    ~ConfigureWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void configured();

private:
    WindowId m_window = 0;
};

} // namespace Platform
