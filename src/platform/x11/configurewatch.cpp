#include "platform/x11/configurewatch.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

namespace Platform {

ConfigureWatch::ConfigureWatch(WindowId window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

ConfigureWatch::~ConfigureWatch()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool ConfigureWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
    if (eventType != "xcb_generic_event_t" || m_window == 0)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
        return false;
    if (reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == m_window)
        emit configured();
    return false;
}

} // namespace Platform
