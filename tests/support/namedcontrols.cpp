#include "namedcontrols.h"

#include "launcherdriver.h"
#include "platform/x11/connection.h"
#include "platform/x11/windowproperty.h"
#include "skin/controlmap.h"
#include "skin/picturebutton.h"

#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

xcb_connection_t* reader()
{
    static Platform::XConnection connection;
    return connection.get();
}

bool isViewable(xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        reader(), xcb_get_window_attributes(reader(), window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

QList<NamedControl> controlsOf(xcb_window_t window)
{
    QList<NamedControl> controls;
    const auto text = Platform::windowText(reader(), window, ControlMap::kProperty);
    if (!text)
        return controls;
    for (const QByteArray& line : text->split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 5)
            controls.append({QString::fromUtf8(f[0]),
                             QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt())});
    }
    return controls;
}

// Every window below `parent`, depth first: the window manager's frames hold the clients'
// windows, and a game window may sit inside another process's window.
void collectWindows(xcb_window_t parent, QList<xcb_window_t>& into)
{
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(reader(), xcb_query_tree(reader(), parent), nullptr);
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    QList<xcb_window_t> found(children, children + count);
    std::free(tree);
    for (const xcb_window_t child : found) {
        into.append(child);
        collectWindows(child, into);
    }
}

} // namespace

QList<NamedControl> publishedControls(const QString& window)
{
    return controlsOf(xcb_window_t(window.toULongLong()));
}

std::optional<QRect> controlRect(const QString& window, const QString& name)
{
    const auto id = xcb_window_t(window.toULongLong());
    if (!isViewable(id))
        return std::nullopt;
    const QList<NamedControl> controls = controlsOf(id);
    // A layout published for another size of the window is on its way to being replaced.
    const auto size = Platform::windowSize(reader(), id);
    if (controls.isEmpty() || !size ||
        controls.first().rect.size() != QSize(size->first, size->second))
        return std::nullopt;
    for (const NamedControl& control : controls) {
        if (control.name == name && !control.rect.isEmpty())
            return control.rect;
    }
    return std::nullopt;
}

bool clickControl(const QString& window, const QString& name, int timeoutMs)
{
    std::optional<QRect> rect;
    if (!QTest::qWaitFor([&] { return (rect = controlRect(window, name)).has_value(); }, timeoutMs))
        return false;
    clickAt(window, rect->center());
    return true;
}

QString windowTitleOf(const QString& window)
{
    return QString::fromUtf8(
        Platform::windowText(reader(), xcb_window_t(window.toULongLong()), "_NET_WM_NAME")
            .value_or(QByteArray()));
}

QStringList namedWindowsOf(qint64 pid, const QString& objectName, const QString& title)
{
    xcb_connection_t* c = reader();
    if (!c || xcb_connection_has_error(c))
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    QList<xcb_window_t> windows;
    collectWindows(root, windows);
    QStringList named;
    for (const xcb_window_t window : windows) {
        const QList<NamedControl> controls = controlsOf(window);
        if (controls.isEmpty() || controls.first().name != objectName)
            continue;
        if (Platform::windowNumber(c, window, "_NET_WM_PID") != std::optional<quint32>(pid))
            continue;
        if (!title.isEmpty() && windowTitleOf(QString::number(window)) != title)
            continue;
        if (isViewable(window))
            named << QString::number(window);
    }
    return named;
}

QString waitForNamedWindow(qint64 pid, const QString& objectName, const QString& title,
                           int timeoutMs)
{
    QString window;
    (void)QTest::qWaitFor(
        [&] { return !(window = namedWindowsOf(pid, objectName, title).value(0)).isEmpty(); },
        timeoutMs);
    return window;
}

QStringList unnamedButtons(const QWidget& window)
{
    QStringList faults;
    QStringList names;
    const QList<PictureButton*> buttons = window.findChildren<PictureButton*>();
    for (const PictureButton* button : buttons) {
        if (button->window() != &window)
            continue;
        const QString name = button->objectName();
        if (name.isEmpty())
            faults << QStringLiteral("(a button): no object name");
        else if (names.contains(name))
            faults << name + QStringLiteral(": a second button of that name");
        if (button->accessibleName().isEmpty())
            faults << name + QStringLiteral(": no accessible name");
        names << name;
    }
    return faults;
}

struct ShownWindows::Connection
{
    Platform::XConnection x;
    xcb_window_t root = 0;
};

ShownWindows::ShownWindows()
    : m_connection(new Connection)
{
    xcb_connection_t* c = m_connection->x.get();
    if (!m_connection->x.isValid())
        return;
    m_connection->root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Told of what happens to the root's children: the manager's reparenting of a window it
    // shows, and the mapping of windows it does not manage.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, m_connection->root, XCB_CW_EVENT_MASK, &mask);
    // In force before the test's next step.
    Platform::syncConnection(c);
}

ShownWindows::~ShownWindows()
{
    delete m_connection;
}

QStringList ShownWindows::named(qint64 pid, const QString& objectName)
{
    xcb_connection_t* c = m_connection->x.get();
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        switch (event->response_type & 0x7f) {
        case XCB_REPARENT_NOTIFY: {
            const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            if (reparent->parent != m_connection->root)
                m_shown.append(reparent->window);
            break;
        }
        case XCB_MAP_NOTIFY:
            m_shown.append(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
            break;
        default:
            break;
        }
        std::free(event);
    }
    QStringList named;
    for (const quint32 window : std::as_const(m_shown)) {
        const QList<NamedControl> controls = controlsOf(window);
        if (controls.isEmpty() || controls.first().name != objectName ||
            Platform::windowNumber(reader(), window, "_NET_WM_PID") != std::optional<quint32>(pid))
            continue;
        if (!named.contains(QString::number(window)))
            named << QString::number(window);
    }
    return named;
}
