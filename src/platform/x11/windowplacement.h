#pragma once

#include "platform/x11/connection.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace Platform {

// Where a top-level window of this process is on the screen, as the X server has it.
//
// A window manager puts such a window into a frame of its own and places and moves the frame. An
// ICCCM one then tells the client (a ConfigureNotify in root coordinates), which the toolkit
// takes as the window's position; weston's XWayland window manager does not: it creates the frame
// at (0, 0), moves it to the window's place on the screen some time after the window is mapped,
// and tells the client nothing. This follows the frame itself, over a connection of its own, and
// reports the window's place after each move of the window or of a window around it.
class WindowPlacement final : public QObject
{
public:
    // Gets the window's top-left corner on the screen.
    using Handler = std::function<void(QPoint)>;

    explicit WindowPlacement(QObject* parent = nullptr);
    ~WindowPlacement() override;

    // Starts following `window`; `moved` runs on this thread after a move of the window or of
    // its frame, once the window manager has placed the frame (a frame still at the place it was
    // created at says nothing yet). False without a connection to the X server.
    bool follow(WindowId window, Handler moved);
    void stop();
    bool following() const { return m_window != 0; }
    // The window around the followed one just below the root (the window manager's frame); 0
    // when the window is not in one.
    WindowId frame() const { return m_ancestors.empty() ? 0 : m_ancestors.back().first; }

    // The window's top-left corner on the screen now (a round trip); nullopt when unknown.
    std::optional<QPoint> position() const;

private:
    void drain();
    void watchAncestors();
    void report();

    XConnection m_connection;
    QSocketNotifier* m_notifier = nullptr;
    WindowId m_window = 0;
    WindowId m_root = 0;
    // The windows around m_window up to the root's child, whose moves move it too, each with
    // its place in its parent when the watch began.
    std::vector<std::pair<WindowId, QPoint>> m_ancestors;
    Handler m_moved;
    std::optional<QPoint> m_reported;
    // A window manager placed or moved a frame around the window since it was last reparented.
    bool m_framePlaced = false;
};

// Whether the window manager tells clients the desktop's work area (_NET_WORKAREA on the root
// window). Without it the toolkit takes the whole screen for the work area, and only the window
// manager's own maximise knows where the desktop's panels are.
bool windowManagerPublishesWorkArea(xcb_connection_t* connection);

// Makes a top-level window a transient of `owner` (WM_TRANSIENT_FOR), or with 0 a transient of
// its program's whole window group: the property then names the root window, which window
// managers read so (ICCCM leaves the case open). They keep such a window above the group's other
// windows, and, unlike a transient of one mapped window, none places it by itself. Does nothing
// without a connection.
void setTransientFor(xcb_connection_t* connection, WindowId window, WindowId owner);

} // namespace Platform
