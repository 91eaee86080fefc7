#pragma once

#include "platform/messagereply.h"
#include "platform/windowsystem.h"
#include "platform/x11/connection.h"
#include "platform/x11/windowmessage.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace Platform {

// Window messages between processes for the thread that creates it: it receives the messages
// sent and posted to the windows it serves, and sends and posts to any window.
//
// Messages travel as X11 client messages over a connection of its own, read when its socket has
// data. Nothing waits: a send returns at once, and its answer, the receiver's end (the server's
// report of it) or the time-out arrives later as the reply's signal. Every message is handled
// from the event loop, one at a time, in the order the server delivered it. No timer asks the
// server whether a window still exists.
class WindowMessages final : public QObject
{
public:
    using Status = MessageReply::Status;

    // Gets the message's number and parameters; for a sent one, the answer goes back to its
    // sender.
    using Handler = std::function<qint32(quint32 number, quint32 param1, quint32 param2)>;

    static constexpr int kSendTimeoutMs = WindowSystem::kSendTimeoutMs;

    explicit WindowMessages(QObject* parent = nullptr);
    ~WindowMessages() override;

    // The instance of the application's thread, created on first use and owned by the
    // application object.
    static WindowMessages* application();

    bool isValid() const;
    xcb_connection_t* connection() const { return m_connection; }

    // Serves `window` (any window, of this process or not): its messages go to `handler`.
    // Without a handler a sent message is answered with 0.
    bool setHandler(WindowId window, Handler handler);
    void removeHandler(WindowId window);

    // A window of its own that only takes messages: never mapped, no input. 0 on failure.
    WindowId createWindow();
    void destroyWindow(WindowId window);

    // Sends and returns at once; the reply (owned by this object until it finishes) tells what
    // became of it.
    MessageReply* send(WindowId to, quint32 number, quint32 param1, quint32 param2,
                       int timeoutMs = kSendTimeoutMs);
    // Posts and returns at once; true when the server took it.
    bool post(WindowId to, quint32 number, quint32 param1, quint32 param2);

private:
    struct Waiter
    {
        quint32 serial = 0;
        WindowId to = 0;
        MessageReply* reply = nullptr;
    };
    struct Served
    {
        WindowId window = 0;
        Handler handler;
        bool owned = false;
    };

    // Handles every event the connection holds (with `queuedOnly`, only those already read from
    // the socket).
    void drain(bool queuedOnly = false);
    void handle(const WindowMessage& message, WindowId window);
    qint32 dispatch(WindowId window, const WindowMessage& message);
    void drainSoon();
    bool sendEvent(WindowId to, const WindowMessage& message);
    Served* served(WindowId window);
    // Ends the send with `serial`, if it still waits; without a status it is only forgotten.
    void settle(quint32 serial, std::optional<Status> status, qint32 result = 0);
    // Asks the server for the events this connection takes from `window`: messages on a served
    // window, structure notifications (its end) while a send waits for its answer.
    bool selectEvents(WindowId window, bool checked = false);

    xcb_connection_t* m_connection = nullptr;
    quint32 m_atom = 0;
    WindowId m_replyWindow = 0;
    quint32 m_nextSerial = 0;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<Served> m_served;
    std::vector<Waiter> m_waiters;
    std::vector<WindowId> m_awaited; // each waiting send's receiver, as often as it is awaited
    bool m_drainScheduled = false;
};

} // namespace Platform
