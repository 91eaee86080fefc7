#include "fakewindowsystem.h"

#include <QKeySequence>
#include <QTimer>

#include <utility>

using Platform::MessageReply;
using Platform::WindowId;

FakeWindowSystem::FakeWindowSystem()
{
    Platform::WindowSystem::replace(this);
}

FakeWindowSystem::~FakeWindowSystem()
{
    Platform::WindowSystem::replace(nullptr);
}

FakeWindowSystem::Window* FakeWindowSystem::window(WindowId id)
{
    const auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : &it->second;
}

WindowId FakeWindowSystem::addWindow(WindowId parent, QSize size)
{
    const WindowId id = ++m_nextId;
    m_windows[id] = Window{parent, size, {}, true, {}};
    return id;
}

void FakeWindowSystem::removeWindow(WindowId id)
{
    m_windows.erase(id);
    for (const auto& [to, reply] : std::exchange(m_unanswered, {})) {
        if (to == id && reply)
            reply->finish(MessageReply::Status::Gone);
        else if (reply)
            m_unanswered.append({to, reply});
    }
    for (const Watch& w : std::as_const(m_watches)) {
        if (w.window == id && w.events)
            emit w.events->gone();
    }
}

void FakeWindowSystem::setAnswering(WindowId id, bool answering)
{
    if (Window* w = window(id))
        w->answering = answering;
}

void FakeWindowSystem::resizeWindow(WindowId id, QSize size)
{
    if (Window* w = window(id))
        w->size = size;
    for (const Watch& w : std::as_const(m_watches)) {
        if (w.window == id && w.property.isEmpty() && w.events)
            emit w.events->configured();
    }
}

bool FakeWindowSystem::serve(WindowId id, MessageHandler handler)
{
    Window* w = window(id);
    if (!w)
        return false;
    w->handler = std::move(handler);
    return true;
}

void FakeWindowSystem::stopServing(WindowId id)
{
    if (Window* w = window(id))
        w->handler = nullptr;
}

MessageReply* FakeWindowSystem::send(WindowId to, quint32 number, quint32 param1, quint32 param2)
{
    log << QStringLiteral("send %1 %2 %3 %4").arg(to).arg(number).arg(param1).arg(param2);
    auto* reply = new MessageReply(this);
    Window* w = window(to);
    if (!w) {
        reply->finish(MessageReply::Status::Gone);
        return reply;
    }
    if (!w->answering) {
        m_unanswered.append({to, reply});
        QTimer::singleShot(m_timeoutMs, Qt::PreciseTimer, reply,
                           [reply] { reply->finish(MessageReply::Status::TimedOut); });
        return reply;
    }
    // Handled from the event loop, as another process's window would.
    QTimer::singleShot(0, reply, [this, reply, to, number, param1, param2] {
        Window* w = window(to);
        if (!w) {
            reply->finish(MessageReply::Status::Gone);
            return;
        }
        const MessageHandler handler = w->handler;
        reply->finish(MessageReply::Status::Answered,
                      handler ? handler(number, param1, param2) : 0);
    });
    return reply;
}

bool FakeWindowSystem::post(WindowId to, quint32 number, quint32 param1, quint32 param2)
{
    log << QStringLiteral("post %1 %2 %3 %4").arg(to).arg(number).arg(param1).arg(param2);
    if (!window(to))
        return false;
    QTimer::singleShot(0, this, [this, to, number, param1, param2] {
        if (Window* w = window(to); w && w->answering && w->handler)
            w->handler(number, param1, param2);
    });
    return true;
}

WindowId FakeWindowSystem::parentWindow(WindowId id)
{
    const Window* w = window(id);
    return w ? w->parent : 0;
}

std::optional<QSize> FakeWindowSystem::windowSize(WindowId id)
{
    const Window* w = window(id);
    if (!w)
        return std::nullopt;
    return w->size;
}

bool FakeWindowSystem::setWindowNumber(WindowId id, const char* name, quint32 value)
{
    Window* w = window(id);
    if (!w)
        return false;
    w->numbers[QByteArray(name)] = value;
    for (const Watch& watch : std::as_const(m_watches)) {
        if (watch.window == id && watch.property == name && watch.events)
            emit watch.events->propertyChanged();
    }
    return true;
}

std::optional<quint32> FakeWindowSystem::windowNumber(WindowId id, const char* name)
{
    const Window* w = window(id);
    if (!w || !w->numbers.contains(QByteArray(name)))
        return std::nullopt;
    return w->numbers.value(QByteArray(name));
}

void FakeWindowSystem::grabFrameKeys(WindowId frame, const QList<QKeyCombination>& keys)
{
    QStringList names;
    for (const QKeyCombination& key : keys)
        names << QKeySequence(key).toString();
    log << QStringLiteral("grab %1 %2").arg(frame).arg(names.join(u',')).trimmed();
}

std::unique_ptr<Platform::WindowEvents> FakeWindowSystem::addWatch(WindowId id,
                                                                   const QByteArray& property)
{
    if (!window(id))
        return nullptr;
    auto events = std::make_unique<Platform::WindowEvents>();
    m_watches.append({id, property, events.get()});
    return events;
}

std::unique_ptr<Platform::WindowEvents> FakeWindowSystem::watchConfigure(WindowId id)
{
    return addWatch(id, {});
}

std::unique_ptr<Platform::WindowEvents> FakeWindowSystem::watchWindow(WindowId id,
                                                                      const char* property)
{
    return addWatch(id, QByteArray(property));
}

std::unique_ptr<Platform::WindowEvents> FakeWindowSystem::followPlacement(WindowId id)
{
    return addWatch(id, QByteArrayLiteral("placement"));
}
