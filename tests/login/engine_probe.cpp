// Runs the browser engine's process set-up twice, as a client start could, and prints what it
// left in the environment: the value of QTWEBENGINE_DISABLE_SANDBOX (empty when unset).
#include "login/webprofile.h"

#include <cstdio>
#include <cstdlib>

int main()
{
    PrepareBrowserEngine();
    PrepareBrowserEngine();
    const char* value = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    std::printf("%s\n", value ? value : "");
    return 0;
}
