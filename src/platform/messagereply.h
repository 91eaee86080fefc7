#pragma once

#include <QObject>

namespace Platform {

// The answer to one sent window message. It arrives later, from the sender's event loop, never
// inside the call that sent the message: exactly one finished(), after which the object deletes
// itself. Deleting it earlier abandons the answer.
class MessageReply final : public QObject
{
    Q_OBJECT

public:
    enum class Status
    {
        Answered,
        Gone,     // the receiver was no window, or stopped being one before it answered
        TimedOut, // the receiver did not answer in time
        Failed,   // no connection to the window system
    };
    Q_ENUM(Status)

    explicit MessageReply(QObject* parent = nullptr);

    bool isFinished() const { return m_finished; }

    // Delivers the outcome on the next turn of the event loop; later calls change nothing.
    void finish(Status status, qint32 result = 0);

signals:
    // `result`: the receiver's answer, 0 unless Answered.
    void finished(Platform::MessageReply::Status status, qint32 result);

private:
    bool m_finished = false;
};

} // namespace Platform
