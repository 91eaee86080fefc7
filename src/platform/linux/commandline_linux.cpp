#include "platform/commandline.h"

#include "platform/folders.h"

#include <QFile>

namespace Platform {

CommandLine rawCommandLine()
{
    // /proc keeps the arguments as the process got them, before any toolkit removed its options.
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    if (data.endsWith('\0'))
        data.chop(1);
    data.replace('\0', ' ');
    if (const std::optional<QString> text = pathFromBytes(data))
        return {*text, true};
    return {QFile::decodeName(data), false};
}

} // namespace Platform
