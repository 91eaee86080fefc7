/*
 * Implements the platform's window interface for X11 by handing each call to the X11 helpers,
 * keeping no state of its own. Sending, posting and serving go through the application's shared
 * WindowMessages instance. Questions about windows prefer that instance's connection, while key
 * grabs, window manager hints and sync() use the toolkit's. The watch methods return a
 * WindowEvents object that passes on the signals of a watcher living as long as it does.
 */
#include "platform/windowsystem.h"

#include "platform/x11/configurewatch.h"
#include "platform/x11/connection.h"
#include "platform/x11/framekeys.h"
#include "platform/x11/windowmessages.h"
#include "platform/x11/windowplacement.h"
#include "platform/x11/windowproperty.h"
#include "platform/x11/windowwatch.h"

namespace Platform {

namespace {

// The X server's, over the toolkit's connection and the window messages' own.
class X11WindowSystem final : public WindowSystem
{
public:
    bool hasMessages() override
    {
        // An instance can exist and still be unusable, when it has no working connection, so both
        // are checked.
        WindowMessages* messages = WindowMessages::application();
        return messages && messages->isValid();
    }

    bool serve(WindowId window, MessageHandler handler) override
    {
        // Without an instance the handler is simply dropped and the caller gets false.
        WindowMessages* messages = WindowMessages::application();
        return messages && messages->setHandler(window, std::move(handler));
    }

    void stopServing(WindowId window) override
    {
        if (WindowMessages* messages = WindowMessages::application())
            messages->removeHandler(window);
    }

    MessageReply* send(WindowId to, quint32 number, quint32 param1, quint32 param2) override
    {
        if (WindowMessages* messages = WindowMessages::application())
            return messages->send(to, number, param1, param2, kSendTimeoutMs);
        // The caller gets a reply object on this path too, so it needs no null check for a missing
        // instance; the status is set before the reply is returned.
        auto* reply = new MessageReply;
        reply->finish(MessageReply::Status::Failed);
        return reply;
    }

    bool post(WindowId to, quint32 number, quint32 param1, quint32 param2) override
    {
        WindowMessages* messages = WindowMessages::application();
        return messages && messages->post(to, number, param1, param2);
    }

    // The Platform:: prefix is needed here and in the methods below: inside the class the plain
    // name finds the member, which hides the free function of the same name.
    bool isWindow(WindowId window) override { return Platform::isWindow(queries(), window); }

    WindowId parentWindow(WindowId window) override
    {
        return Platform::parentWindow(queries(), window);
    }

    std::optional<QSize> windowSize(WindowId window) override
    {
        const auto size = Platform::windowSize(queries(), window);
        if (!size)
            return std::nullopt;
        return QSize(size->first, size->second);
    }

    // Concerns the toolkit's connection only; what was sent over the messages' connection is not
    // covered.
    void sync() override { syncConnection(toolkitConnection()); }

    bool setWindowNumber(WindowId window, const char* name, quint32 value) override
    {
        return Platform::setWindowNumber(queries(), window, name, value);
    }

    std::optional<quint32> windowNumber(WindowId window, const char* name) override
    {
        return Platform::windowNumber(queries(), window, name);
    }

    void grabFrameKeys(WindowId frame, const QList<QKeyCombination>& keys) override
    {
        // The grabbed keys arrive where the toolkit reads its events.
        if (xcb_connection_t* connection = toolkitConnection())
            Platform::grabFrameKeys(connection, frame, keys);
    }

    std::unique_ptr<WindowEvents> watchConfigure(WindowId window) override
    {
        // The watcher gets the events object as its parent and is deleted with it, so the caller
        // has one object to keep and dropping it ends the watch.
        auto events = std::make_unique<WindowEvents>();
        auto* watch = new ConfigureWatch(window, events.get());
        QObject::connect(watch, &ConfigureWatch::configured, events.get(),
                         &WindowEvents::configured);
        return events;
    }

    std::unique_ptr<WindowEvents> watchWindow(WindowId window, const char* property) override
    {
        auto events = std::make_unique<WindowEvents>();
        auto* watch = new WindowWatch(events.get());
        QObject::connect(watch, &WindowWatch::gone, events.get(), &WindowEvents::gone);
        QObject::connect(watch, &WindowWatch::propertyChanged, events.get(),
                         &WindowEvents::propertyChanged);
        // On failure the unique_ptr deletes the events object and the watcher with it. Connecting
        // before this call loses nothing, since the watcher reads its events later, from the event
        // loop.
        if (!watch->watch(window, property))
            return nullptr;
        return events;
    }

    std::unique_ptr<WindowEvents> followPlacement(WindowId window) override
    {
        auto events = std::make_unique<WindowEvents>();
        auto* placement = new WindowPlacement(events.get());
        // The handler needs a plain pointer: returning the unique_ptr moves ownership but leaves
        // the object at the same address. The placement is its child, so the handler does not
        // outlive it.
        WindowEvents* e = events.get();
        if (!placement->follow(window, [e](QPoint at) { emit e->moved(at); }))
            return nullptr;
        return events;
    }

    void setInitialStateNormal(WindowId window) override
    {
        if (xcb_connection_t* connection = toolkitConnection())
            Platform::setInitialStateNormal(connection, window);
    }

    bool windowManagerPublishesWorkArea() override
    {
        xcb_connection_t* connection = toolkitConnection();
        // Without a server there is nobody to ask: the toolkit's work area stands.
        return !connection || Platform::windowManagerPublishesWorkArea(connection);
    }

    bool setTransientFor(WindowId window, WindowId owner) override
    {
        xcb_connection_t* connection = toolkitConnection();
        if (!connection)
            return false;
        // This call reports nothing back, so true only means that there was a connection to send
        // the hint over.
        Platform::setTransientFor(connection, window, owner);
        return true;
    }

private:
    // Questions about other processes' windows go over the messages' connection; the toolkit's
    // serves when there is none.
    static xcb_connection_t* queries()
    {
        // The server keeps no common order between two connections: a question asked here may be
        // answered before a change still waiting on the toolkit's connection.
        WindowMessages* messages = WindowMessages::application();
        return messages && messages->isValid() ? messages->connection() : toolkitConnection();
    }
};

} // namespace

// Each call makes a new object, but all of them work through the same WindowMessages instance, so
// handlers set through one are shared with the others.
std::unique_ptr<WindowSystem> makeWindowSystem()
{
    return std::make_unique<X11WindowSystem>();
}

} // namespace Platform
