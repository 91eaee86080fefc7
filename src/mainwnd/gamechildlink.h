#pragma once

#include <QtGlobal>

// Window messages between a frame and a game window that runs in another process.
enum GameWndMessage : int
{
    WM_GAMEWND_ATTACH = 3025,  // game window -> frame: wParam is the game window's handle
    WM_GAMEWND_REFRESH = 3026, // frame -> game window, posted: reload the page
    WM_GAMEWND_RESIZE = 3027,  // frame -> game window, sent: wParam 1 whole client area, 0 below
                               // the strip
};

// A window handle of another process (an X11 window id); 0 names no window.
using GameWndHandle = quintptr;

// How a frame talks to the game window that registered with it. Sent messages wait until the
// game window has handled them; posted ones do not.
class IGameChildLink
{
public:
    virtual ~IGameChildLink() = default;

    // WM_GAMEWND_RESIZE with wParam `full` (1 or 0) and lParam 0, sent.
    virtual void SendResize(GameWndHandle child, bool full) = 0;
    // WM_GAMEWND_REFRESH with both parameters 0, posted.
    virtual void PostRefresh(GameWndHandle child) = 0;
    // The window's close message, sent.
    virtual void SendClose(GameWndHandle child) = 0;
};

// The link until a transport between processes exists: every message goes nowhere, as messages
// to a window that has already gone do.
class CNoGameChildLink final : public IGameChildLink
{
public:
    void SendResize(GameWndHandle, bool) override {}
    void PostRefresh(GameWndHandle) override {}
    void SendClose(GameWndHandle) override {}
};
