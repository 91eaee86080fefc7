#pragma once

#include <QString>

namespace Platform {

struct ProcessStart
{
    bool ok = false;
    int error = 0; // errno of the failed step when !ok
    qint64 pid = 0;
};

// Starts `application` detached from this process. The child's raw command line (its argv[0]
// and only argument) is exactly `commandLine`; an empty `commandLine` gives the application path.
// No shell is involved and nothing in either string is interpreted.
ProcessStart startProcess(const QString& application, const QString& commandLine = {});

// Absolute path of the running executable file; empty when the system cannot give it, or gives
// it in bytes that are not UTF-8 text (see pathFromBytes).
QString executablePath();

} // namespace Platform
