#pragma once

#include <QString>

namespace Platform {

// The process's command line as one raw string: the arguments the process was started with,
// argv[0] included, joined with single spaces. It is never split again and quotes mean nothing.
struct CommandLine
{
    QString text;
    // Whether the bytes the process got were UTF-8 text: when not, `text` holds replacement
    // characters where they were not, and a path taken from it would name another file.
    bool isText = true;
};
CommandLine rawCommandLine();

} // namespace Platform
