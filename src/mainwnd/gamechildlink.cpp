#include "mainwnd/gamechildlink.h"

#include "platform/windowmessages.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
// Xlib's names that collide with the toolkit's.
#undef KeyPress
#undef KeyRelease
#undef None
#undef Bool
#undef Status
#undef FocusIn
#undef FocusOut

#include <limits>

using Platform::WindowMessages;

namespace {

// Handles that do not fit an X11 window id name no window.
Platform::WindowId windowId(GameWndHandle handle)
{
    return handle <= std::numeric_limits<Platform::WindowId>::max() ? Platform::WindowId(handle)
                                                                    : 0;
}

// The keys the frame takes before any window sees them. Caps Lock and Num Lock must not keep
// them from arriving.
constexpr unsigned long kFrameKeys[] = {XK_F5, XK_F10, XK_F11};
constexpr quint16 kModifierCombos[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                       XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// X gives a key to the window under the pointer inside the focused window, so over a game window
// of another process the frame's keys would go to the game page. A passive grab on the frame
// takes them from its whole window tree while it has the focus, and only then: other programs
// keep their keys; the frame's own windows still get them as before (owner events).
void GrabFrameKeys(GameWndHandle frame, bool grab)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    const Platform::WindowId window = windowId(frame);
    if (!x11 || !x11->connection() || !x11->display() || window == 0)
        return;
    xcb_connection_t* connection = x11->connection();
    for (const unsigned long keysym : kFrameKeys) {
        const xcb_keycode_t keycode = XKeysymToKeycode(x11->display(), keysym);
        if (keycode == 0)
            continue;
        for (const quint16 modifiers : kModifierCombos) {
            if (grab)
                xcb_grab_key(connection, 1, window, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC);
            else
                xcb_ungrab_key(connection, keycode, window, modifiers);
        }
    }
    xcb_flush(connection);
}

// A window that has gone, or that let a send time out, is not waited for again.
bool answered(const WindowMessages::SendResult& result)
{
    return result.status == WindowMessages::Status::Answered;
}

} // namespace

X11GameChildLink::X11GameChildLink() = default;

X11GameChildLink::~X11GameChildLink()
{
    if (m_filtering && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    if (m_frame == 0)
        return;
    GrabFrameKeys(m_frame, false);
    if (WindowMessages* messages = WindowMessages::application())
        messages->removeHandler(windowId(m_frame));
}

bool X11GameChildLink::sendResize(GameWndHandle child, bool full)
{
    WindowMessages* messages = WindowMessages::application();
    return messages &&
           answered(messages->send(windowId(child), WM_GAMEWND_RESIZE, full ? 1 : 0, 0));
}

void X11GameChildLink::postRefresh(GameWndHandle child)
{
    if (WindowMessages* messages = WindowMessages::application())
        messages->post(windowId(child), WM_GAMEWND_REFRESH, 0, 0);
}

bool X11GameChildLink::sendClose(GameWndHandle child)
{
    WindowMessages* messages = WindowMessages::application();
    return messages && answered(messages->send(windowId(child), WM_CLOSE, 0, 0));
}

void X11GameChildLink::listen(GameWndHandle frame,
                              std::function<qintptr(GameWndHandle child)> onAttach)
{
    WindowMessages* messages = WindowMessages::application();
    const Platform::WindowId frameId = windowId(frame);
    if (!messages || frameId == 0)
        return;
    if (m_frame != 0 && m_frame != frame) {
        GrabFrameKeys(m_frame, false);
        messages->removeHandler(windowId(m_frame));
    }
    m_frame = frame;
    GrabFrameKeys(frame, true);
    messages->setHandler(frameId,
                         [messages, frameId, onAttach = std::move(onAttach)](
                             quint32 number, quint32 wParam, quint32) -> qint32 {
                             if (number != WM_GAMEWND_ATTACH || wParam == 0 || !onAttach)
                                 return 0;
                             if (Platform::parentWindow(messages->connection(), wParam) != frameId)
                                 return 0;
                             return qint32(onAttach(GameWndHandle(wParam)));
                         });
}

bool X11GameChildLink::frameHasSize(QSize size)
{
    WindowMessages* messages = WindowMessages::application();
    if (!messages || m_frame == 0)
        return true;
    const auto now = Platform::windowSize(messages->connection(), windowId(m_frame));
    return !now || QSize(now->first, now->second) == size;
}

void X11GameChildLink::watchFrameSize(std::function<void()> onResized)
{
    m_onFrameResized = std::move(onResized);
    if (!m_filtering && qGuiApp) {
        qGuiApp->installNativeEventFilter(this);
        m_filtering = true;
    }
}

bool X11GameChildLink::nativeEventFilter(const QByteArray& eventType, void* message,
                                         qintptr* result)
{
    Q_UNUSED(result);
    if (eventType != "xcb_generic_event_t" || m_frame == 0 || !m_onFrameResized)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
        return false;
    const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
    if (configure->window != windowId(m_frame))
        return false;
    m_onFrameResized();
    return false;
}

std::unique_ptr<GameChildLink> makeGameChildLink()
{
    WindowMessages* messages = WindowMessages::application();
    if (messages && messages->isValid())
        return std::make_unique<X11GameChildLink>();
    return std::make_unique<NoGameChildLink>();
}
