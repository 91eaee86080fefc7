#include "gamewnddriver.h"

#include "support/testhome.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

GameChild::GameChild(const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
}

GameChild::~GameChild()
{
    if (running()) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool GameChild::start(const QString& commandLine)
{
    // exec -a sets argv[0]; the shell's own arguments never reach the client.
    m_process.setProgram(QStringLiteral("/bin/bash"));
    m_process.setArguments({QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" \"$1\""),
                            commandLine, builtBinary(QStringLiteral("corvalin"))});
    m_process.start();
    return m_process.waitForStarted(20000);
}

QString GameChild::standardError()
{
    m_stderr += m_process.readAllStandardError();
    return QString::fromUtf8(m_stderr);
}

QString GameChild::report()
{
    return QStringLiteral("state %1, exit status %2, exit code %3, standard error:\n%4")
        .arg(int(m_process.state()))
        .arg(int(m_process.exitStatus()))
        .arg(m_process.exitCode())
        .arg(standardError());
}

WindowEvents::WindowEvents(Platform::WindowId window)
{
    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (m_connection.isValid()) {
        xcb_change_window_attributes(m_connection.get(), window, XCB_CW_EVENT_MASK, &mask);
        Platform::syncConnection(m_connection.get());
    }
}

QStringList WindowEvents::events()
{
    if (!m_connection.isValid())
        return m_events;
    Platform::syncConnection(m_connection.get());
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.get())) {
        switch (event->response_type & 0x7f) {
        case XCB_UNMAP_NOTIFY:
            m_events << QStringLiteral("unmap %1")
                            .arg(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window);
            break;
        case XCB_DESTROY_NOTIFY:
            m_events << QStringLiteral("destroy %1")
                            .arg(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
            break;
        default:
            break;
        }
        std::free(event);
    }
    return m_events;
}

QRect geometryInParent(xcb_connection_t* connection, Platform::WindowId window)
{
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!reply)
        return {};
    const QRect r(reply->x, reply->y, reply->width, reply->height);
    std::free(reply);
    return r;
}

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : 0;
    std::free(reply);
    return a;
}

QByteArray property(xcb_connection_t* connection, Platform::WindowId window, xcb_atom_t name)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr);
    if (!reply)
        return {};
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

qint64 windowPid(xcb_connection_t* connection, Platform::WindowId window)
{
    const QByteArray value = property(connection, window, atom(connection, "_NET_WM_PID"));
    quint32 pid = 0;
    if (value.size() == sizeof pid)
        std::memcpy(&pid, value.constData(), sizeof pid);
    return pid;
}

QList<Platform::WindowId> children(xcb_connection_t* connection, Platform::WindowId parent)
{
    QList<Platform::WindowId> found;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr);
    if (!tree)
        return found;
    const xcb_window_t* ids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        found << ids[i];
    std::free(tree);
    return found;
}

} // namespace

QList<Platform::WindowId> childWindowsOf(xcb_connection_t* connection, Platform::WindowId parent,
                                         qint64 pid)
{
    QList<Platform::WindowId> found;
    for (Platform::WindowId w : children(connection, parent)) {
        if (windowPid(connection, w) == pid)
            found << w;
    }
    return found;
}

QList<Platform::WindowId> windowsWithRole(xcb_connection_t* connection, qint64 pid,
                                          const QByteArray& role)
{
    // Managed windows sit one level down, inside the window manager's decoration.
    QList<Platform::WindowId> found;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t roleAtom = atom(connection, "WM_WINDOW_ROLE");
    QList<Platform::WindowId> candidates = children(connection, root);
    for (Platform::WindowId w : children(connection, root))
        candidates << children(connection, w);
    for (Platform::WindowId w : candidates) {
        if (windowPid(connection, w) == pid && property(connection, w, roleAtom) == role)
            found << w;
    }
    return found;
}
