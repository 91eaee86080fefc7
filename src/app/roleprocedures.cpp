#include "roleprocedures.h"

#include "app/uninstallrequest.h"
#include "app/uninstallrun.h"
#include "update/updatefinish.h"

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
    return procedures;
}
