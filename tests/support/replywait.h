#pragma once

#include "platform/messagereply.h"

#include <QTest>

// What a sent window message's reply said, waited for on the event loop. `arrived` is false when
// no reply came within `timeoutMs` (the send's own time-out ends it well before).
struct ReplyOutcome
{
    bool arrived = false;
    Platform::MessageReply::Status status = Platform::MessageReply::Status::Failed;
    qint32 result = 0;
};

inline ReplyOutcome waitForReply(Platform::MessageReply* reply, int timeoutMs = 60000)
{
    ReplyOutcome outcome;
    if (!reply)
        return outcome;
    QObject scope;
    QObject::connect(reply, &Platform::MessageReply::finished, &scope,
                     [&outcome](Platform::MessageReply::Status status, qint32 result) {
                         outcome.arrived = true;
                         outcome.status = status;
                         outcome.result = result;
                     });
    if (!QTest::qWaitFor([&] { return outcome.arrived; }, timeoutMs))
        outcome.arrived = false;
    return outcome;
}
