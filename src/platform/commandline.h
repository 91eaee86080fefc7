#pragma once

#include <QString>

namespace Platform {

// The process's command line as one raw string: the arguments the process was started with,
// argv[0] included, joined with single spaces. It is never split again and quotes mean nothing.
QString rawCommandLine();

} // namespace Platform
