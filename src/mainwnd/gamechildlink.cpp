#include "mainwnd/gamechildlink.h"

#include "platform/x11/configurewatch.h"
#include "platform/x11/framekeys.h"
#include "platform/x11/windowmessages.h"
#include "platform/x11/windowproperty.h"

using Platform::WindowMessages;

namespace {

// The frame's keys arrive where the toolkit reads its events.
void grabFrameKeys(Platform::WindowId frame, const QList<QKeyCombination>& keys)
{
    if (xcb_connection_t* x11 = Platform::toolkitConnection())
        Platform::grabFrameKeys(x11, frame, keys);
}

} // namespace

X11GameChildLink::X11GameChildLink() = default;

X11GameChildLink::~X11GameChildLink()
{
    m_frameWatch.reset();
    if (m_frame == 0)
        return;
    grabFrameKeys(m_frame, {});
    if (WindowMessages* messages = WindowMessages::application())
        messages->removeHandler(m_frame);
}

void GameChildLink::doneLater(Done done, bool answered)
{
    if (done)
        QMetaObject::invokeMethod(
            context(), [done = std::move(done), answered] { done(answered); },
            Qt::QueuedConnection);
}

void X11GameChildLink::send(Platform::WindowId child, quint32 number, quint32 param1, Done done)
{
    WindowMessages* messages = WindowMessages::application();
    Platform::MessageReply* reply = messages ? messages->send(child, number, param1, 0) : nullptr;
    if (!reply) {
        doneLater(std::move(done), false);
        return;
    }
    QObject::connect(reply, &Platform::MessageReply::finished, context(),
                     [done = std::move(done)](Platform::MessageReply::Status status, qint32) {
                         if (done)
                             done(status == Platform::MessageReply::Status::Answered);
                     });
}

void X11GameChildLink::sendResize(Platform::WindowId child, bool full, Done done)
{
    send(child, ResizeMessage, full ? 1 : 0, std::move(done));
}

void X11GameChildLink::postRefresh(Platform::WindowId child)
{
    if (WindowMessages* messages = WindowMessages::application())
        messages->post(child, RefreshMessage, 0, 0);
}

void X11GameChildLink::sendClose(Platform::WindowId child, Done done)
{
    send(child, CloseMessage, 0, std::move(done));
}

void X11GameChildLink::listen(Platform::WindowId frame,
                              std::function<qintptr(Platform::WindowId child)> onAttach)
{
    WindowMessages* messages = WindowMessages::application();
    if (!messages || frame == 0)
        return;
    if (m_frame != 0 && m_frame != frame) {
        grabFrameKeys(m_frame, {});
        messages->removeHandler(m_frame);
    }
    m_frame = frame;
    grabFrameKeys(frame, m_frameKeys);
    messages->setHandler(frame,
                         [messages, frame, onAttach = std::move(onAttach)](
                             quint32 number, quint32 param1, quint32) -> qint32 {
                             if (number != AttachMessage || param1 == 0 || !onAttach)
                                 return 0;
                             if (Platform::parentWindow(messages->connection(), param1) != frame)
                                 return 0;
                             return qint32(onAttach(param1));
                         });
}

void X11GameChildLink::setFrameKeys(const QList<QKeyCombination>& keys)
{
    m_frameKeys = keys;
    if (m_frame != 0)
        grabFrameKeys(m_frame, m_frameKeys);
}

bool X11GameChildLink::frameHasSize(QSize size)
{
    WindowMessages* messages = WindowMessages::application();
    if (!messages || m_frame == 0)
        return true;
    const auto now = Platform::windowSize(messages->connection(), m_frame);
    return !now || QSize(now->first, now->second) == size;
}

void X11GameChildLink::watchFrameSize(std::function<void()> onResized)
{
    m_frameWatch.reset();
    if (m_frame == 0 || !onResized)
        return;
    auto* watch = new Platform::ConfigureWatch(m_frame);
    QObject::connect(watch, &Platform::ConfigureWatch::configured, watch, std::move(onResized));
    m_frameWatch.reset(watch);
}

std::unique_ptr<GameChildLink> makeGameChildLink()
{
    WindowMessages* messages = WindowMessages::application();
    if (messages && messages->isValid())
        return std::make_unique<X11GameChildLink>();
    return std::make_unique<NoGameChildLink>();
}

void X11GameChildLink::publishSoundOff(Platform::WindowId frame, bool off)
{
    if (WindowMessages* messages = WindowMessages::application())
        Platform::setWindowNumber(messages->connection(), frame, kSoundOffProperty, off ? 1 : 0);
}
