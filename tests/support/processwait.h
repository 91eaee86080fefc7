#pragma once

#include <QProcess>

// Whether `process` has ended, waiting up to `timeoutMs`. An end the event loop has already seen
// counts too: waitForFinished() alone calls that a failure.
inline bool hasEnded(QProcess& process, int timeoutMs = 30000)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
}
