#include "app/application.h"
#include "app/roleprocedures.h"
#include "platform/debugsink.h"

#include <memory>

int main(int argc, char* argv[])
{
    Platform::installDebugOutput();
    // The role comes from the raw command line, before any window system is touched.
    Application application(std::make_unique<BuiltInRoles>(argc, argv));
    return application.run();
}
