#pragma once

#include "platform/windowid.h"

#include <optional>
#include <utility>

struct xcb_connection_t;

namespace Platform {

// The toolkit's own connection to the X server, where its windows live and its events arrive;
// nullptr when the application runs on another platform or has no GUI.
xcb_connection_t* toolkitConnection();

// A connection to the X server of its own, for code that must not share the toolkit's (another
// thread, events the toolkit would not pass on, or a test standing in for another program).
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

} // namespace Platform
