#include "install/autostart.h"

namespace Autostart {

QString entryPath()
{
    return {};
}

bool isEnabled()
{
    return false;
}

bool enable(const QString& runningPath)
{
    Q_UNUSED(runningPath);
    return false;
}

bool disable()
{
    return true;
}

} // namespace Autostart
