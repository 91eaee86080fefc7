/*
 * Watches one window at a time for its end and for changes of one property, over an X connection
 * of its own. watch() replaces any earlier watch, selects the events at the server and lets a
 * socket notifier call drain(), which turns matching events into signals. A zero m_window means
 * that nothing is watched, and drain() then discards what it reads.
 */
#include "platform/x11/windowwatch.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace Platform {

WindowWatch::WindowWatch(QObject* parent)
    : QObject(parent)
{}

// Left to its parent, the notifier would be deleted only in QObject's destructor, after the
// members and so after m_connection.
WindowWatch::~WindowWatch()
{
    stop();
    // Before the connection closes its socket.
    delete m_notifier;
}

bool WindowWatch::watch(WindowId window, const char* property)
{
    stop();
    xcb_connection_t* connection = m_connection.get();
    if (!m_connection.isValid() || window == 0 || !property)
        return false;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(std::strlen(property)), property),
        nullptr);
    const quint32 propertyAtom = atom ? atom->atom : 0;
    std::free(atom);
    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The selection fails on a window that has gone: after it, no end can pass unseen.
    if (xcb_generic_error_t* error = xcb_request_check(
            connection,
            xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask))) {
        std::free(error);
        return false;
    }
    // Set only once the selection has succeeded, so a failed call leaves nothing watched. Events
    // that came in meanwhile are not missed: drain() first runs from the event loop.
    m_window = window;
    m_property = propertyAtom;
    if (!m_notifier) {
        m_notifier =
            new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &WindowWatch::drain);
    }
    m_notifier->setEnabled(true);
    // The round trips above may have read events into the connection's queue, where the socket
    // no longer shows them.
    QMetaObject::invokeMethod(this, &WindowWatch::drain, Qt::QueuedConnection);
    return true;
}

void WindowWatch::stop()
{
    if (m_window != 0 && m_connection.isValid()) {
        const quint32 none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(m_connection.get(), m_window, XCB_CW_EVENT_MASK, &none);
        // xcb buffers requests, so without the flush the server would go on sending events.
        xcb_flush(m_connection.get());
    }
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_window = 0;
    m_property = 0;
}

void WindowWatch::drain()
{
    xcb_connection_t* connection = m_connection.get();
    if (!m_connection.isValid())
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        bool changed = false;
        bool ended = false;
        // The mask removes the bit that marks events sent by other clients. Other structure
        // events, and errors from unchecked requests (type 0), fall to the default and are
        // dropped.
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            changed = notify->window == m_window && notify->atom == m_property;
            break;
        }
        case XCB_DESTROY_NOTIFY:
            ended = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == m_window;
            break;
        default:
            break;
        }
        std::free(event);
        if (m_window == 0)
            continue;
        if (ended) {
            // Nothing to deselect on a window that is no more.
            m_window = 0;
            // With m_window already 0 this sends no request; it disables the notifier and clears
            // the property. It comes before the signal so that a slot may call watch() again.
            stop();
            emit gone();
        } else if (changed) {
            emit propertyChanged();
        }
    }
}

} // namespace Platform
