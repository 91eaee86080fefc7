#pragma once

#include <QObject>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace Platform {

// A window handle: an X11 window id. 0 names no window.
using WindowId = quint32;

// One window message as it travels in the 20 data bytes of an X11 client message.
struct WindowMessage
{
    enum class Kind : quint8
    {
        Post = 0,  // nobody waits for it
        Send = 1,  // the sender waits for a Reply with the same serial
        Reply = 2, // the answer to a Send
    };

    Kind kind = Kind::Post;
    quint32 serial = 0; // Send and Reply; at most kMaxSerial
    quint32 number = 0;
    quint32 wParam = 0;   // Post and Send
    quint32 lParam = 0;   // Post and Send
    WindowId replyTo = 0; // Send: where the answer goes; never 0
    qint32 result = 0;    // Reply

    static constexpr quint32 kMaxSerial = (1u << 30) - 1;

    bool operator==(const WindowMessage&) const = default;
};

inline constexpr std::size_t kWindowMessageSize = 20;

// The data bytes of `message` in the byte order of format-32 client messages (the host's).
// Fields that do not belong to the message's kind are written as 0.
std::array<char, kWindowMessageSize> encodeWindowMessage(const WindowMessage& message);

// Takes any bytes: nullopt unless they are exactly one well-formed message.
std::optional<WindowMessage> decodeWindowMessage(const char* data, std::size_t size);

// A connection to the X server of its own, for code that must not share the toolkit's (another
// thread, or a test standing in for another program).
class XConnection final
{
public:
    XConnection();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool isValid() const;
    xcb_connection_t* get() const { return m_connection; }

private:
    xcb_connection_t* m_connection = nullptr;
};

// Questions to the X server; each is one round trip on `connection`. A window that does not
// exist, or a connection that is broken, gives false, 0 or nullopt.
bool isWindow(xcb_connection_t* connection, WindowId window);
WindowId parentWindow(xcb_connection_t* connection, WindowId window);
// The size of the window's client area.
std::optional<std::pair<int, int>> windowSize(xcb_connection_t* connection, WindowId window);
bool isWindowMapped(xcb_connection_t* connection, WindowId window);
// Returns once the server has carried out every request sent before on `connection`.
void syncConnection(xcb_connection_t* connection);
// Marks a top-level window to be shown normally, not minimised, the next time it is mapped (the
// initial state of its WM_HINTS); other hints stay. False when the window has no hints to change.
bool setInitialStateNormal(xcb_connection_t* connection, WindowId window);

// Posts a message from any thread; true when the server took it (the window existed).
bool postWindowMessage(xcb_connection_t* connection, WindowId to, quint32 number, quint32 wParam,
                       quint32 lParam);

// Window messages between processes for the thread that creates it: it receives the messages
// sent and posted to the windows it serves, and sends and posts to any window.
//
// Messages travel as X11 client messages over a connection of its own, so that a waiting sender
// can keep answering messages sent to it without running the toolkit's event loop (which would
// hand it input, resizes and timers in the middle of a send). While a send waits, only sent
// messages are handled; posted ones wait for the event loop.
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
    using Handler = std::function<qint32(quint32 number, quint32 wParam, quint32 lParam)>;

    static constexpr int kSendTimeoutMs = 5000;
    // How often a waiting sender asks whether its receiver still exists.
    static constexpr int kGoneCheckMs = 100;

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
    SendResult send(WindowId to, quint32 number, quint32 wParam, quint32 lParam,
                    int timeoutMs = kSendTimeoutMs);
    // Posts and returns at once; true when the server took it.
    bool post(WindowId to, quint32 number, quint32 wParam, quint32 lParam);

private:
    struct Waiter
    {
        quint32 serial = 0;
        bool answered = false;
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

    xcb_connection_t* m_connection = nullptr;
    quint32 m_atom = 0;
    WindowId m_replyWindow = 0;
    quint32 m_nextSerial = 0;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<Served> m_served;
    std::vector<Waiter*> m_waiters;
    std::vector<std::pair<WindowId, WindowMessage>> m_queued;
    bool m_drainScheduled = false;
};

} // namespace Platform
