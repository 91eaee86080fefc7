/*
 * Carries a frame's requests to its game window and takes that window's registration, all through
 * the window system's messages. Requests that need an outcome go through one send helper, which
 * turns the reply's status into the caller's `done`; a refresh is posted and reports nothing. The
 * frame given to listen() is shared state: the key grabs, the size check and the size watch work
 * on it, and the destructor releases it.
 */
#include "mainwnd/gamechildlink.h"

using Platform::MessageReply;

void GameChildLink::doneLater(Done done, bool answered)
{
    // An empty `done` posts nothing. The queued call is bound to context(), so it is dropped if
    // the link is destroyed first.
    if (done)
        QMetaObject::invokeMethod(
            context(), [done = std::move(done), answered] { done(answered); },
            Qt::QueuedConnection);
}

MessageGameChildLink::MessageGameChildLink(Platform::WindowSystem& system)
    : m_system(system)
{}

MessageGameChildLink::~MessageGameChildLink()
{
    m_frameWatch.reset();
    if (m_frame == 0)
        return;
    m_system.grabFrameKeys(m_frame, {});
    m_system.stopServing(m_frame);
}

void MessageGameChildLink::send(Platform::WindowId child, quint32 number, quint32 param1, Done done)
{
    // Only the status decides: a window that answers 0 still gives true.
    QObject::connect(m_system.send(child, number, param1, 0), &MessageReply::finished, context(),
                     [done = std::move(done)](MessageReply::Status status, qint32) {
                         if (done)
                             done(status == MessageReply::Status::Answered);
                     });
}

void MessageGameChildLink::sendResize(Platform::WindowId child, bool full, Done done)
{
    send(child, ResizeMessage, full ? 1 : 0, std::move(done));
}

void MessageGameChildLink::postRefresh(Platform::WindowId child)
{
    m_system.post(child, RefreshMessage, 0, 0);
}

void MessageGameChildLink::sendClose(Platform::WindowId child, Done done)
{
    send(child, CloseMessage, 0, std::move(done));
}

void MessageGameChildLink::listen(Platform::WindowId frame,
                                  std::function<qintptr(Platform::WindowId child)> onAttach)
{
    if (frame == 0)
        return;
    // Moving to another frame first frees the old one of its key grabs and handler; a repeated
    // call for the same frame skips this.
    if (m_frame != 0 && m_frame != frame) {
        m_system.grabFrameKeys(m_frame, {});
        m_system.stopServing(m_frame);
    }
    m_frame = frame;
    m_system.grabFrameKeys(frame, m_frameKeys);
    // The handler captures the system and the frame id, not `this`, so it reads none of the link's
    // members.
    Platform::WindowSystem& system = m_system;
    system.serve(frame,
                 [&system, frame, onAttach = std::move(onAttach)](quint32 number, quint32 param1,
                                                                  quint32) -> qint32 {
                     if (number != AttachMessage || param1 == 0 || !onAttach)
                         return 0;
                     if (system.parentWindow(param1) != frame)
                         return 0;
                     return qint32(onAttach(param1));
                 });
}

void MessageGameChildLink::setFrameKeys(const QList<QKeyCombination>& keys)
{
    // Kept even without a frame, so that a later listen() can grab them.
    m_frameKeys = keys;
    if (m_frame != 0)
        m_system.grabFrameKeys(m_frame, m_frameKeys);
}

bool MessageGameChildLink::frameHasSize(QSize size)
{
    if (m_frame == 0)
        return true;
    const std::optional<QSize> now = m_system.windowSize(m_frame);
    // A size that cannot be read counts as a match.
    return !now || *now == size;
}

void MessageGameChildLink::watchFrameSize(std::function<void()> onResized)
{
    // The old watch ends first, so an empty `onResized` just stops watching. Without an earlier
    // listen() there is no frame to watch.
    m_frameWatch.reset();
    if (m_frame == 0 || !onResized)
        return;
    m_frameWatch = m_system.watchConfigure(m_frame);
    if (m_frameWatch)
        QObject::connect(m_frameWatch.get(), &Platform::WindowEvents::configured,
                         m_frameWatch.get(), std::move(onResized));
}

void MessageGameChildLink::publishSoundOff(Platform::WindowId frame, bool off)
{
    m_system.setWindowNumber(frame, kSoundOffProperty, off ? 1 : 0);
}

std::unique_ptr<GameChildLink> makeGameChildLink(Platform::WindowSystem& system)
{
    if (system.hasMessages())
        return std::make_unique<MessageGameChildLink>(system);
    return std::make_unique<NoGameChildLink>();
}
