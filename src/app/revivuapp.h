#pragma once

#include "app/launchplan.h"
#include "app/roleprocedures.h"

#include <QString>

// The application object: runs the start-up steps, chooses the role from the raw command line and
// hands over to that role's procedure. A QApplication must exist before it runs.
class CRevivu_QxApp final
{
public:
    explicit CRevivu_QxApp(RoleProcedures procedures);

    // Start-up and the role's work. True when the process must enter the event loop (the game
    // window); false when the work is done and the process ends.
    bool InitInstance();
    bool InitInstance(const QString& commandLine);

    // The process exit code.
    int ExitInstance();

    // InitInstance, the event loop when asked for, then ExitInstance.
    int Run();

    // "tervoxcorval": the key under which the profile functions keep the application's values.
    const QString& RegistryKey() const { return m_strRegistryKey; }
    const LaunchPlan& Plan() const { return m_plan; }

private:
    void SetRegistryKey(const QString& key);
    bool RunRole(Role role);

    RoleProcedures m_procedures;
    QString m_strRegistryKey;
    LaunchPlan m_plan;
};
