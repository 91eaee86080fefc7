/*
 * Keeps the first outcome and queues its one emission, followed by the object's deletion.
 */
#include "platform/messagereply.h"

namespace Platform {

MessageReply::MessageReply(QObject* parent)
    : QObject(parent)
{}

void MessageReply::finish(Status status, qint32 result)
{
    if (m_finished)
        return;
    m_finished = true;
    if (status != Status::Answered)
        result = 0;
    // With `this` as the context, deleting the reply first drops the queued call.
    QMetaObject::invokeMethod(
        this,
        [this, status, result] {
            emit finished(status, result);
            deleteLater();
        },
        Qt::QueuedConnection);
}

} // namespace Platform
