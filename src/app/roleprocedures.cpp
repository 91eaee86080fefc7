#include "roleprocedures.h"

#include "app/uninstallrequest.h"
#include "app/uninstallrun.h"
#include "mainwnd/revivuqxdlg.h"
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
    // The main window's initialisation runs the launcher first.
    procedures.runMainWindow = [] {
        CRevivu_QxDlg dlg;
        dlg.DoModal();
    };
    return procedures;
}
