#pragma once

#include "platform/x11/connection.h"
#include "platform/x11/windowmessage.h"

#include <QObject>

#include <functional>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace Platform {

// Window messages between processes for the thread that creates it: it receives the messages
// sent and posted to the windows it serves, and sends and posts to any window.
//
// Messages travel as X11 client messages over a connection of its own, so that a waiting sender
// can keep answering messages sent to it without running the toolkit's event loop (which would
// hand it input, resizes and timers in the middle of a send). While a send waits, only sent
// messages are handled; posted ones wait for the event loop.
//
// The server's events drive it: the event loop reads the connection when its socket has data, and
// a waiting sender sleeps on the socket until the answer, a message sent to it, or the server's
// report of the receiver's end comes in. No timer asks the server whether a window still exists.
class WindowMessages final : public QObject
{
public:
    enum class Status
    {
        Answered,
        Gone,     // the receiver was no window, or stopped being one while the sender waited
        TimedOut, // the receiver did not answer in time
        Failed,   // no connection to the X server
    };

    struct SendResult
    {
        Status status = Status::Failed;
        qint32 result = 0;
    };

    // Gets the message's number and parameters; the answer goes back to a sender that waits.
    using Handler = std::function<qint32(quint32 number, quint32 param1, quint32 param2)>;

    static constexpr int kSendTimeoutMs = 5000;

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

    // Sends and waits, answering messages sent to this thread's windows meanwhile.
    SendResult send(WindowId to, quint32 number, quint32 param1, quint32 param2,
                    int timeoutMs = kSendTimeoutMs);
    // Posts and returns at once; true when the server took it.
    bool post(WindowId to, quint32 number, quint32 param1, quint32 param2);

private:
    struct Waiter
    {
        quint32 serial = 0;
        WindowId to = 0;
        bool answered = false;
        bool gone = false; // the server reported the receiver's end
        qint32 result = 0;
    };
    struct Served
    {
        WindowId window = 0;
        Handler handler;
        bool owned = false;
    };

    // Handles every event the connection holds (with `queuedOnly`, only those already read from
    // the socket). While a send waits, posted messages are queued.
    void drain(bool waiting, bool queuedOnly = false);
    void handle(const WindowMessage& message, WindowId window, bool waiting);
    qint32 dispatch(WindowId window, const WindowMessage& message);
    void dispatchQueued();
    void drainSoon();
    bool sendEvent(WindowId to, const WindowMessage& message);
    Served* served(WindowId window);
    // Asks the server for the events this connection takes from `window`: messages on a served
    // window, structure notifications (its end) while a send waits for it.
    bool selectEvents(WindowId window, bool checked = false);

    xcb_connection_t* m_connection = nullptr;
    quint32 m_atom = 0;
    WindowId m_replyWindow = 0;
    quint32 m_nextSerial = 0;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<Served> m_served;
    std::vector<Waiter*> m_waiters;
    std::vector<WindowId> m_awaited; // each waiting send's receiver, as often as it is awaited
    std::vector<std::pair<WindowId, WindowMessage>> m_queued;
    bool m_drainScheduled = false;
};

} // namespace Platform
