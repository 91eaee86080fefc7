#include "mainwnd/gamechildlink.h"

#include "platform/windowmessages.h"

#include <limits>

using Platform::WindowMessages;

namespace {

// Handles that do not fit an X11 window id name no window.
Platform::WindowId windowId(GameWndHandle handle)
{
    return handle <= std::numeric_limits<Platform::WindowId>::max() ? Platform::WindowId(handle)
                                                                    : 0;
}

} // namespace

CX11GameChildLink::CX11GameChildLink() = default;

CX11GameChildLink::~CX11GameChildLink()
{
    if (WindowMessages* messages = WindowMessages::application(); messages && m_frame != 0)
        messages->removeHandler(windowId(m_frame));
}

void CX11GameChildLink::SendResize(GameWndHandle child, bool full)
{
    if (WindowMessages* messages = WindowMessages::application())
        messages->send(windowId(child), WM_GAMEWND_RESIZE, full ? 1 : 0, 0);
}

void CX11GameChildLink::PostRefresh(GameWndHandle child)
{
    if (WindowMessages* messages = WindowMessages::application())
        messages->post(windowId(child), WM_GAMEWND_REFRESH, 0, 0);
}

void CX11GameChildLink::SendClose(GameWndHandle child)
{
    if (WindowMessages* messages = WindowMessages::application())
        messages->send(windowId(child), WM_CLOSE, 0, 0);
}

void CX11GameChildLink::Listen(GameWndHandle frame,
                               std::function<qintptr(GameWndHandle child)> onAttach)
{
    WindowMessages* messages = WindowMessages::application();
    const Platform::WindowId frameId = windowId(frame);
    if (!messages || frameId == 0)
        return;
    if (m_frame != 0 && m_frame != frame)
        messages->removeHandler(windowId(m_frame));
    m_frame = frame;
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

std::unique_ptr<IGameChildLink> MakeGameChildLink()
{
    WindowMessages* messages = WindowMessages::application();
    if (messages && messages->isValid())
        return std::make_unique<CX11GameChildLink>();
    return std::make_unique<CNoGameChildLink>();
}
