#include "platform/x11/windowmessages.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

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
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(false); });
    // Any round trip on this connection (a geometry query, a window check, by this class or by
    // its users through connection()) reads pending events into the connection's queue, where
    // the socket no longer shows them: they are handled before the thread goes to sleep, or a
    // message could wait there until some other event arrives.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (m_waiters.empty())
                drain(false, true);
        });
}

WindowMessages::~WindowMessages()
{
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

WindowMessages::SendResult WindowMessages::send(WindowId to, quint32 number, quint32 param1,
                                                quint32 param2, int timeoutMs)
{
    if (!isValid())
        return {Status::Failed, 0};
    Waiter waiter;
    m_nextSerial = m_nextSerial % WindowMessage::kMaxSerial + 1;
    waiter.serial = m_nextSerial;
    WindowMessage message;
    message.kind = WindowMessage::Kind::Send;
    message.serial = waiter.serial;
    message.number = number;
    message.param1 = param1;
    message.param2 = param2;
    message.replyTo = m_replyWindow;
    waiter.to = to;
    // The server tells of the receiver's end (DestroyNotify) once its structure events are
    // selected; selected before the message goes, so that no end passes unseen. The send's
    // round trip then says whether the window was there at all: the server refuses a client
    // message to a window that does not exist.
    m_awaited.push_back(to);
    selectEvents(to);
    const auto stopAwaiting = [this, to] {
        m_awaited.erase(std::find(m_awaited.begin(), m_awaited.end(), to));
        selectEvents(to);
    };
    if (!sendEvent(to, message)) {
        stopAwaiting();
        return {Status::Gone, 0};
    }

    m_waiters.push_back(&waiter);
    const int fd = xcb_get_file_descriptor(m_connection);
    QElapsedTimer clock;
    clock.start();
    Status status = Status::TimedOut;
    for (;;) {
        drain(true);
        // Events come in the order the server made them: an answer sent before the receiver
        // went is read before the report of its end.
        if (waiter.answered) {
            status = Status::Answered;
            break;
        }
        if (waiter.gone) {
            status = Status::Gone;
            break;
        }
        if (xcb_connection_has_error(m_connection)) {
            status = Status::Failed;
            break;
        }
        const qint64 now = clock.elapsed();
        if (now >= timeoutMs) {
            status = Status::TimedOut;
            break;
        }
        pollfd readable{fd, POLLIN, 0};
        ::poll(&readable, 1, int(timeoutMs - now));
    }
    m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), &waiter));
    stopAwaiting();
    if (!m_queued.empty())
        QMetaObject::invokeMethod(this, &WindowMessages::dispatchQueued, Qt::QueuedConnection);
    drainSoon();
    return {status, waiter.result};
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
            drain(false);
        },
        Qt::QueuedConnection);
}

void WindowMessages::drain(bool waiting, bool queuedOnly)
{
    if (!m_connection)
        return;
    while (xcb_generic_event_t* event = queuedOnly ? xcb_poll_for_queued_event(m_connection)
                                                   : xcb_poll_for_event(m_connection)) {
        std::optional<WindowMessage> message;
        WindowId window = 0;
        if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
            const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            for (Waiter* w : m_waiters)
                w->gone = w->gone || w->to == destroyed->window;
        } else if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (client->type == m_atom && client->format == 32) {
                message = decodeWindowMessage(reinterpret_cast<const char*>(client->data.data8),
                                              kWindowMessageSize);
                window = client->window;
            }
        }
        std::free(event);
        if (message)
            handle(*message, window, waiting);
    }
}

void WindowMessages::handle(const WindowMessage& message, WindowId window, bool waiting)
{
    switch (message.kind) {
    case WindowMessage::Kind::Reply:
        if (window != m_replyWindow)
            return;
        for (Waiter* w : m_waiters) {
            if (w->serial == message.serial && !w->answered) {
                w->answered = true;
                w->result = message.result;
            }
        }
        return;
    case WindowMessage::Kind::Post:
        if (!served(window))
            return;
        // Posted messages keep their order and never run inside a send.
        if (waiting || !m_queued.empty()) {
            const bool first = m_queued.empty();
            m_queued.emplace_back(window, message);
            if (first && !waiting)
                QMetaObject::invokeMethod(this, &WindowMessages::dispatchQueued,
                                          Qt::QueuedConnection);
            return;
        }
        dispatch(window, message);
        return;
    case WindowMessage::Kind::Send: {
        // Every sent message is answered, 0 when nobody handles it, so no sender hangs.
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

void WindowMessages::dispatchQueued()
{
    if (!m_waiters.empty())
        return; // the send that waits schedules the queue again when it is done
    while (!m_queued.empty() && m_waiters.empty()) {
        const auto [window, message] = m_queued.front();
        m_queued.erase(m_queued.begin());
        dispatch(window, message);
    }
}

} // namespace Platform
