#include "platform/x11/windowmessages.h"

#include "platform/x11/logcategory.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Platform {

namespace {

constexpr char kAtomName[] = "_CORVALIN_WINDOW_MESSAGE";

// Listeners select this on the windows they serve, and messages are sent to it. Neither the
// toolkit nor window managers ask for motion with button 5 held, so the messages reach the
// protocol's listeners and nobody else (a message sent to no mask would go to the window's
// creator, the toolkit).
constexpr quint32 kMessageMask = XCB_EVENT_MASK_BUTTON_5_MOTION;

quint32 internAtom(xcb_connection_t* connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return 0;
    const auto cookie = xcb_intern_atom(connection, 0, sizeof kAtomName - 1, kAtomName);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const quint32 atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

bool sendClientMessage(xcb_connection_t* connection, quint32 atom, WindowId to,
                       const WindowMessage& message)
{
    if (!connection || atom == 0 || to == 0 || xcb_connection_has_error(connection))
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = to;
    event.type = atom;
    const auto bytes = encodeWindowMessage(message);
    std::memcpy(event.data.data8, bytes.data(), bytes.size());
    const auto cookie = xcb_send_event_checked(connection, 0, to, kMessageMask,
                                               reinterpret_cast<const char*>(&event));
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        std::free(error);
        return false;
    }
    return true;
}

} // namespace

WindowMessages::WindowMessages(QObject* parent)
    : QObject(parent)
{
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    m_atom = internAtom(m_connection);
    m_replyWindow = createWindow();
    m_notifier =
        new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
    // Any round trip on this connection (a geometry query, a window check, by this class or by
    // its users through connection()) reads pending events into the connection's queue, where
    // the socket no longer shows them: they are handled before the thread goes to sleep, or a
    // message could wait there until some other event arrives.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { drain(true); });
}

WindowMessages::~WindowMessages()
{
    // Sends still on their way end unheard, with this object.
    for (const Waiter& w : std::exchange(m_waiters, {}))
        delete w.reply;
    delete m_notifier;
    if (!m_connection)
        return;
    const quint32 none = 0;
    for (const Served& s : m_served) {
        if (s.owned)
            xcb_destroy_window(m_connection, s.window);
        else
            xcb_change_window_attributes(m_connection, s.window, XCB_CW_EVENT_MASK, &none);
    }
    xcb_disconnect(m_connection);
}

WindowMessages* WindowMessages::application()
{
    static QPointer<WindowMessages> instance;
    if (!instance && QCoreApplication::instance())
        instance = new WindowMessages(QCoreApplication::instance());
    return instance;
}

bool WindowMessages::isValid() const
{
    return m_connection && m_atom != 0 && m_replyWindow != 0 &&
           !xcb_connection_has_error(m_connection);
}

WindowMessages::Served* WindowMessages::served(WindowId window)
{
    const auto it = std::find_if(m_served.begin(), m_served.end(),
                                 [window](const Served& s) { return s.window == window; });
    return it == m_served.end() ? nullptr : &*it;
}

bool WindowMessages::setHandler(WindowId window, Handler handler)
{
    if (!m_connection || window == 0)
        return false;
    if (Served* s = served(window)) {
        s->handler = std::move(handler);
        return true;
    }
    m_served.push_back({window, std::move(handler), false});
    if (!selectEvents(window, true)) {
        m_served.pop_back();
        return false;
    }
    return true;
}

void WindowMessages::removeHandler(WindowId window)
{
    Served* s = served(window);
    if (!s)
        return;
    if (s->owned) {
        s->handler = nullptr;
        return;
    }
    m_served.erase(m_served.begin() + (s - m_served.data()));
    selectEvents(window);
}

bool WindowMessages::selectEvents(WindowId window, bool checked)
{
    quint32 mask = served(window) ? kMessageMask : quint32(XCB_EVENT_MASK_NO_EVENT);
    if (std::find(m_awaited.begin(), m_awaited.end(), window) != m_awaited.end())
        mask |= XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (!checked) {
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        return true;
    }
    xcb_generic_error_t* error = xcb_request_check(
        m_connection,
        xcb_change_window_attributes_checked(m_connection, window, XCB_CW_EVENT_MASK, &mask));
    drainSoon();
    const bool selected = error == nullptr;
    std::free(error);
    return selected;
}

WindowId WindowMessages::createWindow()
{
    if (!m_connection)
        return 0;
    const WindowId window = xcb_generate_id(m_connection);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const quint32 values[] = {1, kMessageMask}; // override-redirect, event mask
    const auto cookie = xcb_create_window_checked(
        m_connection, 0, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
    drainSoon();
    if (error) {
        std::free(error);
        return 0;
    }
    m_served.push_back({window, {}, true});
    return window;
}

void WindowMessages::destroyWindow(WindowId window)
{
    Served* s = served(window);
    if (!s || !s->owned || window == m_replyWindow)
        return;
    m_served.erase(m_served.begin() + (s - m_served.data()));
    xcb_destroy_window(m_connection, window);
    xcb_flush(m_connection);
}

bool WindowMessages::sendEvent(WindowId to, const WindowMessage& message)
{
    const bool sent = sendClientMessage(m_connection, m_atom, to, message);
    drainSoon();
    return sent;
}

bool WindowMessages::post(WindowId to, quint32 number, quint32 param1, quint32 param2)
{
    WindowMessage message;
    message.number = number;
    message.param1 = param1;
    message.param2 = param2;
    return sendEvent(to, message);
}

MessageReply* WindowMessages::send(WindowId to, quint32 number, quint32 param1, quint32 param2,
                                   int timeoutMs)
{
    auto* reply = new MessageReply(this);
    if (!isValid()) {
        reply->finish(Status::Failed);
        return reply;
    }
    m_nextSerial = m_nextSerial % WindowMessage::kMaxSerial + 1;
    const quint32 serial = m_nextSerial;
    WindowMessage message;
    message.kind = WindowMessage::Kind::Send;
    message.serial = serial;
    message.number = number;
    message.param1 = param1;
    message.param2 = param2;
    message.replyTo = m_replyWindow;
    // The server tells of the receiver's end (DestroyNotify) once its structure events are
    // selected; selected before the message goes, so that no end passes unseen. The send's
    // round trip then says whether the window was there at all: the server refuses a client
    // message to a window that does not exist.
    m_awaited.push_back(to);
    selectEvents(to);
    m_waiters.push_back({serial, to, reply});
    if (!sendEvent(to, message)) {
        settle(serial, Status::Gone);
        return reply;
    }
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, reply,
                       [this, serial] { settle(serial, Status::TimedOut); });
    // Abandoned by its caller: the receiver's end is no longer watched for it.
    connect(reply, &QObject::destroyed, this, [this, serial] { settle(serial, std::nullopt); });
    return reply;
}

void WindowMessages::settle(quint32 serial, std::optional<Status> status, qint32 result)
{
    const auto it = std::find_if(m_waiters.begin(), m_waiters.end(),
                                 [serial](const Waiter& w) { return w.serial == serial; });
    if (it == m_waiters.end())
        return;
    const Waiter waiter = *it;
    m_waiters.erase(it);
    m_awaited.erase(std::find(m_awaited.begin(), m_awaited.end(), waiter.to));
    selectEvents(waiter.to);
    if (status && *status != Status::Answered)
        qCDebug(lcX11).noquote() << QStringLiteral(
                                        "window message %1 to window %2 not answered: %3")
                                        .arg(serial)
                                        .arg(waiter.to)
                                        .arg(*status == Status::Gone ? QLatin1String("gone")
                                             : *status == Status::TimedOut
                                                 ? QLatin1String("timed out")
                                                 : QLatin1String("no connection"));
    if (status)
        waiter.reply->finish(*status, result);
}

void WindowMessages::drainSoon()
{
    // Round trips read events into the connection's queue, where the socket no longer shows them.
    if (m_drainScheduled)
        return;
    m_drainScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_drainScheduled = false;
            drain();
        },
        Qt::QueuedConnection);
}

void WindowMessages::drain(bool queuedOnly)
{
    if (!m_connection)
        return;
    while (xcb_generic_event_t* event = queuedOnly ? xcb_poll_for_queued_event(m_connection)
                                                   : xcb_poll_for_event(m_connection)) {
        std::optional<WindowMessage> message;
        WindowId window = 0;
        WindowId destroyed = 0;
        if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
            destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        } else if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (client->type == m_atom && client->format == 32) {
                message = decodeWindowMessage(reinterpret_cast<const char*>(client->data.data8),
                                              kWindowMessageSize);
                window = client->window;
            }
        }
        std::free(event);
        // Events come in the order the server made them: an answer sent before the receiver
        // went is read before the report of its end.
        if (destroyed != 0) {
            std::vector<quint32> ended;
            for (const Waiter& w : m_waiters) {
                if (w.to == destroyed)
                    ended.push_back(w.serial);
            }
            for (quint32 serial : ended)
                settle(serial, Status::Gone);
        }
        if (message)
            handle(*message, window);
    }
    if (xcb_connection_has_error(m_connection)) {
        while (!m_waiters.empty())
            settle(m_waiters.front().serial, Status::Failed);
    }
}

void WindowMessages::handle(const WindowMessage& message, WindowId window)
{
    switch (message.kind) {
    case WindowMessage::Kind::Reply:
        if (window == m_replyWindow)
            settle(message.serial, Status::Answered, message.result);
        return;
    case WindowMessage::Kind::Post:
        if (served(window))
            dispatch(window, message);
        return;
    case WindowMessage::Kind::Send: {
        // Every sent message is answered, 0 when nobody handles it, so no sender waits in vain.
        const qint32 result = window == m_replyWindow ? 0 : dispatch(window, message);
        WindowMessage reply;
        reply.kind = WindowMessage::Kind::Reply;
        reply.serial = message.serial;
        reply.number = message.number;
        reply.result = result;
        sendClientMessage(m_connection, m_atom, message.replyTo, reply);
        return;
    }
    }
}

qint32 WindowMessages::dispatch(WindowId window, const WindowMessage& message)
{
    const Served* s = served(window);
    if (!s || !s->handler)
        return 0;
    // A copy: the handler may replace or remove itself.
    const Handler handler = s->handler;
    return handler(message.number, message.param1, message.param2);
}

} // namespace Platform
