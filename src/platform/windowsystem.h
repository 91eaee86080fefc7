#pragma once

#include "platform/messagereply.h"
#include "platform/windowid.h"

#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {

// What becomes of one window, as the window system reports it. Signals arrive on the thread that
// asked, from its event loop; each watch emits only the signals its function names.
class WindowEvents final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void gone();
    // The watched property was set, changed or deleted (a set to the same value counts).
    void propertyChanged();
    // A new size or place; it comes inside the toolkit's event handling: a slot must not block.
    void configured();
    // The window's top-left corner on the screen, after the window manager placed or moved it.
    void moved(QPoint topLeft);
};

// The window system's services beyond the toolkit's, for the windows of the program: window
// messages between processes, questions about any process's windows, the frame's keys, and
// what the window manager is told. The implementation is chosen when the program is linked (one
// per window system, in src/platform/CMakeLists.txt); a test may put in one of its own.
//
// Nothing here waits for another process: a sent message's answer arrives later as its reply's
// signal. Questions are round trips to the window system's server only.
class WindowSystem
{
public:
    // Gets a message's number and parameters; for a sent one, the answer goes back to its sender.
    using MessageHandler = std::function<qint32(quint32 number, quint32 param1, quint32 param2)>;

    // How long a sent message waits for its answer before its reply says TimedOut.
    static constexpr int kSendTimeoutMs = 5000;

    virtual ~WindowSystem() = default;

    // The process's: the linked implementation, or the one a test put in.
    static WindowSystem& instance();
    // A test's own implementation from now on; nullptr returns to the linked one. The caller
    // keeps ownership.
    static void replace(WindowSystem* system);

    // Whether messages can travel at all (a connection to the window system's server).
    virtual bool hasMessages() = 0;
    // Serves `window` (any window, of this process or not): its messages go to `handler`.
    virtual bool serve(WindowId window, MessageHandler handler) = 0;
    virtual void stopServing(WindowId window) = 0;
    // Sends and returns at once; never nullptr.
    virtual MessageReply* send(WindowId to, quint32 number, quint32 param1, quint32 param2) = 0;
    // Posts and returns at once; true when the server took it.
    virtual bool post(WindowId to, quint32 number, quint32 param1, quint32 param2) = 0;

    // A window that does not exist, or no server, gives false, 0 or nullopt.
    virtual bool isWindow(WindowId window) = 0;
    virtual WindowId parentWindow(WindowId window) = 0;
    // The size of the window's client area.
    virtual std::optional<QSize> windowSize(WindowId window) = 0;
    // Returns once the server has carried out everything the toolkit asked of it so far.
    virtual void sync() = 0;
    // A number a window of ours carries for other processes of ours (property `name`).
    virtual bool setWindowNumber(WindowId window, const char* name, quint32 value) = 0;
    virtual std::optional<quint32> windowNumber(WindowId window, const char* name) = 0;

    // Over another process's window inside the frame, the frame still takes exactly `keys` (each
    // with its own modifiers) while it has the focus, and only then; no keys releases them.
    virtual void grabFrameKeys(WindowId frame, const QList<QKeyCombination>& keys) = 0;

    // Watches; each ends when the returned object goes. nullptr when nothing can be watched.
    // configured(): each new size or place of a window of this process.
    virtual std::unique_ptr<WindowEvents> watchConfigure(WindowId window) = 0;
    // gone() and propertyChanged() of any process's window; nullptr when it is gone already.
    virtual std::unique_ptr<WindowEvents> watchWindow(WindowId window, const char* property) = 0;
    // moved() of a top-level window of this process, once the window manager has placed it.
    virtual std::unique_ptr<WindowEvents> followPlacement(WindowId window) = 0;

    // Marks a top-level window to be shown normally, not minimised, the next time it is mapped.
    virtual void setInitialStateNormal(WindowId window) = 0;
    // Whether the window manager tells clients the desktop's work area. Without it the toolkit
    // takes the whole screen for the work area, and only the window manager's own maximise knows
    // where the desktop's panels are.
    virtual bool windowManagerPublishesWorkArea() = 0;
    // Makes a top-level window a transient of `owner`, or with 0 of its program's whole window
    // group: kept above the group's other windows and, unlike a transient of one mapped window,
    // placed where it asks. False without a server.
    virtual bool setTransientFor(WindowId window, WindowId owner) = 0;
};

// The linked implementation (see src/platform/CMakeLists.txt).
std::unique_ptr<WindowSystem> makeWindowSystem();

} // namespace Platform
