#pragma once

#include "platform/windowid.h"
#include "platform/windowsystem.h"

#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QSize>
#include <QtGlobal>

#include <functional>
#include <memory>

// Window messages between a frame and a game window that runs in another process, by their
// numbers on the wire.
enum GameWindowMessage : int
{
    CloseMessage = 0x0010, // frame -> game window, sent: destroy the view and end
    AttachMessage = 3025,  // game window -> frame, sent: param1 is the game window's id
    RefreshMessage = 3026, // frame -> game window, posted: reload the page
    ResizeMessage = 3027,  // frame -> game window, sent: param1 1 whole client area, 0 below
                           // the strip
};

// The frame's window carries the player's sound switch for game windows: 1 while the game's
// sound is off, 0 (or no property) while it is on. Game windows follow each change of it.
inline constexpr char kSoundOffProperty[] = "_CORVALIN_SOUND_OFF";

// How a frame talks to the game window that registered with it. Every call returns at once; a
// sent message's `done` runs later, from the event loop, once the game window has handled it
// (true) or did not answer (false: it is gone, or it let the send time out). A `done` still
// pending when the link goes is never called.
class GameChildLink
{
public:
    using Done = std::function<void(bool answered)>;

    virtual ~GameChildLink() = default;

    // ResizeMessage with param1 `full` (1 or 0) and param2 0, sent.
    virtual void sendResize(Platform::WindowId child, bool full, Done done) = 0;
    // RefreshMessage with both parameters 0, posted.
    virtual void postRefresh(Platform::WindowId child) = 0;
    // The window's close message, sent.
    virtual void sendClose(Platform::WindowId child, Done done) = 0;

    // Starts taking AttachMessage sent to `frame`: `onAttach` gets the registering window's
    // handle and gives the answer. A link that carries no messages takes none.
    virtual void listen(Platform::WindowId frame,
                        std::function<qintptr(Platform::WindowId child)> onAttach)
    {
        Q_UNUSED(frame);
        Q_UNUSED(onAttach);
    }

    // The keys the frame takes from a game window that holds the keyboard inside it (a link that
    // carries no messages takes none); before listen(), or again later.
    virtual void setFrameKeys(const QList<QKeyCombination>& keys) { Q_UNUSED(keys); }

    // A game window takes its size from the frame's size on the X server, where a window manager
    // applies a new size a moment after the frame asked for it. Whether the frame has `size`
    // there by now (a link that cannot tell says yes), and `onResized` called whenever the server
    // reports a new size of the frame (inside the toolkit's event handling: it must not block).
    virtual bool frameHasSize(QSize size)
    {
        Q_UNUSED(size);
        return true;
    }
    virtual void watchFrameSize(std::function<void()> onResized) { Q_UNUSED(onResized); }

    // Puts the sound switch on the frame's window (kSoundOffProperty).
    virtual void publishSoundOff(Platform::WindowId frame, bool off)
    {
        Q_UNUSED(frame);
        Q_UNUSED(off);
    }

protected:
    // Lives as long as the link: the context of the answers it waits for.
    QObject* context() { return &m_context; }
    // Runs `done` from the event loop.
    void doneLater(Done done, bool answered);

private:
    QObject m_context;
};

// The link until a transport between processes exists: every message goes nowhere, as messages
// to a window that has already gone do.
class NoGameChildLink final : public GameChildLink
{
public:
    void sendResize(Platform::WindowId, bool, Done done) override
    {
        doneLater(std::move(done), false);
    }
    void postRefresh(Platform::WindowId) override {}
    void sendClose(Platform::WindowId, Done done) override { doneLater(std::move(done), false); }
};

// The link through the window system's messages. A registration is taken only from a window
// that is by then a child of the frame (the game window reparents itself before it registers), so
// no other program can point the frame's messages at a window of its choosing; anything else is
// answered with 0 and changes nothing.
class MessageGameChildLink final : public GameChildLink
{
public:
    explicit MessageGameChildLink(Platform::WindowSystem& system);
    ~MessageGameChildLink() override;

    void sendResize(Platform::WindowId child, bool full, Done done) override;
    void postRefresh(Platform::WindowId child) override;
    void sendClose(Platform::WindowId child, Done done) override;
    void listen(Platform::WindowId frame,
                std::function<qintptr(Platform::WindowId child)> onAttach) override;
    void setFrameKeys(const QList<QKeyCombination>& keys) override;
    bool frameHasSize(QSize size) override;
    void watchFrameSize(std::function<void()> onResized) override;
    void publishSoundOff(Platform::WindowId frame, bool off) override;

private:
    void send(Platform::WindowId child, quint32 number, quint32 param1, Done done);

    Platform::WindowSystem& m_system;
    Platform::WindowId m_frame = 0;
    QList<QKeyCombination> m_frameKeys;
    std::unique_ptr<Platform::WindowEvents> m_frameWatch;
};

// The message link when `system` carries window messages, else one that carries none.
std::unique_ptr<GameChildLink>
makeGameChildLink(Platform::WindowSystem& system = Platform::WindowSystem::instance());
