#include "platform/windowsystem.h"

namespace Platform {

namespace {

WindowSystem* g_replacement = nullptr;

} // namespace

WindowSystem& WindowSystem::instance()
{
    if (g_replacement)
        return *g_replacement;
    static const std::unique_ptr<WindowSystem> linked = makeWindowSystem();
    return *linked;
}

void WindowSystem::replace(WindowSystem* system)
{
    g_replacement = system;
}

} // namespace Platform
