#include "roleprocedures.h"

#include "app/uninstallrequest.h"
#include "app/uninstallrun.h"
#include "login/revivulogin.h"
#include "update/updatefinish.h"

#include <cstdio>

RoleProcedures DefaultRoleProcedures()
{
    RoleProcedures procedures;
    procedures.finishUpdate = [](const QString& targetPath) {
        FinishUpdate(targetPath);
    };
    procedures.requestUninstall = [] {
        RequestUninstall();
    };
    procedures.runUninstall = [](const QString& installedExe) {
        RunUninstall(installedExe);
    };
    // Until the main window is part of the build, the normal start is the launcher alone; the
    // address it hands over is reported where the main window would have taken it.
    procedures.runMainWindow = [] {
        CRevivuLogin launcher;
        launcher.DoModal();
        const QString url = launcher.GetGameUrl();
        std::fprintf(stderr,
                     "corvalin: the main window is not part of this build; game address: %s\n",
                     qPrintable(url));
    };
    return procedures;
}
