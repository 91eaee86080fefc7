#pragma once

#include "platform/result.h"

#include <QString>

namespace Platform {

// Starts `application` detached from this process. The child's raw command line (its argv[0]
// and only argument) is exactly `commandLine`; an empty `commandLine` gives the application path.
// No shell is involved and nothing in either string is interpreted. The child's process id, or
// an error whose kind is the errno value of the step that failed.
Result<qint64> startProcess(const QString& application, const QString& commandLine = {});

// Absolute path of the running executable file; empty when the system cannot give it, or gives
// it in bytes that are not UTF-8 text (see pathFromBytes).
QString executablePath();

// The process at the other end of a connected local (Unix-domain) socket, as the kernel recorded
// it when it connected.
struct SocketPeer
{
    bool known = false;
    qint64 pid = 0;
    bool sameUser = false; // runs as this process's user
};
SocketPeer socketPeer(qintptr socketDescriptor);

// Whether process `pid` runs the executable file `path` (the same file, not only the same name:
// a copy elsewhere or a replaced file does not count).
bool runsExecutable(qint64 pid, const QString& path);

} // namespace Platform
