/*
 * Answers questions about X11 windows over a connection the caller passes in, and opens or borrows
 * such connections. Each query about a window first gives its empty answer for a null or broken
 * connection or window 0, then sends one request and blocks until the reply comes. A window that
 * is gone therefore shows as a missing reply. Nothing is cached, so an answer can be out of date
 * as soon as it is returned.
 */
#include "platform/x11/connection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace Platform {

xcb_connection_t* toolkitConnection()
{
    // The toolkit keeps ownership of this connection, so callers must not disconnect it.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

XConnection::XConnection()
    : m_connection(xcb_connect(nullptr, nullptr))
{}

XConnection::~XConnection()
{
    // A connection that failed to open must be released too, hence no isValid() test here.
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool XConnection::isValid() const
{
    // xcb_connect returns an object even when it fails, so the error state has to be asked; it
    // also turns non-zero when an open connection breaks later.
    return m_connection && !xcb_connection_has_error(m_connection);
}

namespace {

// The window's map state; nullopt when there is no such window (or no connection).
std::optional<quint8> mapState(xcb_connection_t* connection, WindowId window)
{
    if (!connection || window == 0 || xcb_connection_has_error(connection))
        return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    // For a window that does not exist the reply is null and the error is set; the caller of xcb
    // owns both and frees them, and freeing a null pointer does nothing.
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), &error);
    std::free(error);
    if (!reply)
        return std::nullopt;
    const quint8 state = reply->map_state;
    std::free(reply);
    return state;
}

} // namespace

bool isWindow(xcb_connection_t* connection, WindowId window)
{
    return mapState(connection, window).has_value();
}

WindowId parentWindow(xcb_connection_t* connection, WindowId window)
{
    if (!connection || window == 0 || xcb_connection_has_error(connection))
        return 0;
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error);
    std::free(error);
    // A root window has no parent, so it gives 0 just as a missing window does.
    const WindowId parent = reply ? reply->parent : 0;
    std::free(reply);
    return parent;
}

std::optional<std::pair<int, int>> windowSize(xcb_connection_t* connection, WindowId window)
{
    if (!connection || window == 0 || xcb_connection_has_error(connection))
        return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), &error);
    std::free(error);
    if (!reply)
        return std::nullopt;
    const std::pair<int, int> size(reply->width, reply->height);
    std::free(reply);
    return size;
}

bool isWindowMapped(xcb_connection_t* connection, WindowId window)
{
    const auto state = mapState(connection, window);
    // A mapped window under an unmapped ancestor is "unviewable", which counts as mapped here
    // although nothing of it shows.
    return state && *state != XCB_MAP_STATE_UNMAPPED;
}

void syncConnection(xcb_connection_t* connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return;
    // The server handles the requests of one connection in order, so the arrival of any reply
    // proves the earlier ones done; the focus itself is thrown away.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

bool setInitialStateNormal(xcb_connection_t* connection, WindowId window)
{
    if (!connection || window == 0 || xcb_connection_has_error(connection))
        return false;
    // WM_HINTS: flags, input, initial_state, ... (nine 32-bit fields); bit 1 of the flags says
    // that initial_state is set, 1 is NormalState.
    constexpr quint32 kStateHint = 1u << 1;
    constexpr quint32 kNormalState = 1;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
        nullptr);
    bool changed = false;
    // A window without the property gives a reply of format 0, which fails here. Three fields are
    // the least that will do, because hints[2] is written below.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_WM_HINTS &&
        xcb_get_property_value_length(reply) >= int(3 * sizeof(quint32))) {
        const int count = xcb_get_property_value_length(reply) / int(sizeof(quint32));
        std::vector<quint32> hints(count);
        std::memcpy(hints.data(), xcb_get_property_value(reply), hints.size() * sizeof(quint32));
        // Only the flag is added: flags of 1 (input set) become 3, and the input hint stays valid.
        hints[0] |= kStateHint;
        hints[2] = kNormalState;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS,
                            XCB_ATOM_WM_HINTS, 32, quint32(hints.size()), hints.data());
        // No reply is awaited for the change, so without the flush it could stay in xcb's output
        // buffer.
        xcb_flush(connection);
        changed = true;
    }
    std::free(reply);
    return changed;
}

} // namespace Platform
