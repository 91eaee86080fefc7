#include "platform/x11/windowplacement.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

namespace Platform {

namespace {

// Where `window` lies in its parent; nullopt when it is gone.
std::optional<QPoint> placeInParent(xcb_connection_t* connection, WindowId window)
{
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint place(reply->x, reply->y);
    std::free(reply);
    return place;
}

void selectStructure(xcb_connection_t* connection, WindowId window, bool on)
{
    const quint32 mask = on ? XCB_EVENT_MASK_STRUCTURE_NOTIFY : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

} // namespace

WindowPlacement::WindowPlacement(QObject* parent)
    : QObject(parent)
{}

WindowPlacement::~WindowPlacement()
{
    stop();
}

bool WindowPlacement::follow(WindowId window, Handler moved)
{
    stop();
    xcb_connection_t* connection = m_connection.get();
    if (!m_connection.isValid() || window == 0)
        return false;
    m_window = window;
    m_moved = std::move(moved);
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    selectStructure(connection, m_window, true);
    watchAncestors();
    xcb_flush(connection);
    if (!m_notifier) {
        m_notifier =
            new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
    }
    m_notifier->setEnabled(true);
    return true;
}

void WindowPlacement::stop()
{
    xcb_connection_t* connection = m_connection.get();
    if (m_window != 0 && m_connection.isValid()) {
        selectStructure(connection, m_window, false);
        for (const auto& [ancestor, place] : m_ancestors)
            selectStructure(connection, ancestor, false);
        xcb_flush(connection);
    }
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_window = 0;
    m_ancestors.clear();
    m_moved = nullptr;
    m_reported.reset();
    m_framePlaced = false;
}

std::optional<QPoint> WindowPlacement::position() const
{
    xcb_connection_t* connection = m_connection.get();
    if (m_window == 0 || !m_connection.isValid())
        return std::nullopt;
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, m_window, m_root, 0, 0), nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint topLeft(reply->dst_x, reply->dst_y);
    std::free(reply);
    return topLeft;
}

void WindowPlacement::watchAncestors()
{
    xcb_connection_t* connection = m_connection.get();
    for (const auto& [ancestor, place] : m_ancestors)
        selectStructure(connection, ancestor, false);
    m_ancestors.clear();
    m_framePlaced = false;
    WindowId child = m_window;
    for (int depth = 0; depth < 16; ++depth) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, child), nullptr);
        const WindowId parent = tree ? tree->parent : 0;
        std::free(tree);
        if (parent == 0 || parent == m_root)
            break;
        selectStructure(connection, parent, true);
        // Where the frame is as it is created: the window manager has not placed it while it
        // stays there.
        m_ancestors.push_back({parent, placeInParent(connection, parent).value_or(QPoint())});
        child = parent;
    }
}

void WindowPlacement::drain()
{
    xcb_connection_t* connection = m_connection.get();
    bool moved = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        switch (event->response_type & 0x7f) {
        case XCB_REPARENT_NOTIFY:
            if (reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window == m_window) {
                watchAncestors();
                moved = m_ancestors.empty();
            }
            break;
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (configure->window == m_window) {
                // Without a frame the window's own moves are its moves; in a frame, only once
                // the frame is placed (before that the window is where the frame was created).
                moved = moved || m_ancestors.empty() || m_framePlaced;
                break;
            }
            for (const auto& [ancestor, created] : m_ancestors) {
                if (configure->window != ancestor)
                    continue;
                m_framePlaced = m_framePlaced || QPoint(configure->x, configure->y) != created;
                moved = moved || m_framePlaced;
            }
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == m_window) {
                m_window = 0;
                m_ancestors.clear();
            }
            break;
        default:
            break;
        }
        std::free(event);
    }
    xcb_flush(connection);
    if (moved)
        report();
}

void WindowPlacement::report()
{
    const std::optional<QPoint> now = position();
    if (!now || now == m_reported)
        return;
    m_reported = now;
    if (m_moved)
        m_moved(*now);
}

void setTransientFor(xcb_connection_t* connection, WindowId window, WindowId owner)
{
    if (!connection || xcb_connection_has_error(connection) || window == 0)
        return;
    const xcb_window_t target =
        owner != 0 ? owner : xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &target);
    xcb_flush(connection);
}

bool windowManagerPublishesWorkArea(xcb_connection_t* connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return false;
    static constexpr char kName[] = "_NET_WORKAREA";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr);
    const xcb_atom_t workArea = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    if (workArea == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, workArea, XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    const bool published = property && xcb_get_property_value_length(property) >= 16;
    std::free(property);
    return published;
}

} // namespace Platform
