/*
 * Turns the raw command line into a role, runs that role's procedure and enters the event loop
 * only when InitInstance returns true. InitInstance stores the settings key and the launch plan
 * before it calls RunRole, which takes the path, frame number and address from that plan. A role
 * whose procedure is empty is reported on standard error, and RunRole then returns false.
 */
#include "revivuapp.h"

#include "platform/commandline.h"
#include "res/strings.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

const char* roleName(Role role)
{
    switch (role) {
    case Role::Normal:
        return "normal start";
    case Role::UpdateFinish:
        return "update finishing (-d)";
    case Role::UninstallRequest:
        return "uninstall request (-u)";
    case Role::UninstallRun:
        return "uninstall run (-u path)";
    case Role::GameWindow:
        return "game window (-frameWnd=)";
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return "unknown";
}

void reportMissing(Role role)
{
    std::fprintf(stderr, "corvalin: the %s is not part of this build\n", roleName(role));
}

} // namespace

CRevivu_QxApp::CRevivu_QxApp(RoleProcedures procedures, ApplicationProvider provider)
    : m_procedures(std::move(procedures))
    , m_provider(std::move(provider))
{}

void CRevivu_QxApp::ProvideApplication(Role role)
{
    // False asks for an application without a window system, which update finishing and the
    // uninstall run get; the other roles get true.
    if (m_provider)
        m_provider(role != Role::UpdateFinish && role != Role::UninstallRun);
}

void CRevivu_QxApp::SetRegistryKey(const QString& key)
{
    m_strRegistryKey = key;
    QCoreApplication::setOrganizationName(key);
}

bool CRevivu_QxApp::InitInstance()
{
    return InitInstance(Platform::rawCommandLine());
}

bool CRevivu_QxApp::InitInstance(const QString& commandLine)
{
    // Controls, control hosting and the drawing library need no start-up here: the toolkit's
    // application object, made for the chosen role, provides them.
    SetRegistryKey(Res::loadString(Res::IDS_MAKER_ID) + Res::loadString(Res::IDS_GAME_ID));

    m_plan = decideLaunchPlan(commandLine);
    switch (m_plan.role) {
    case Role::UpdateFinish:
        if (m_procedures.finishUpdate) {
            ProvideApplication(Role::UpdateFinish);
            m_procedures.finishUpdate(m_plan.path); // returns only on failure
        } else {
            reportMissing(Role::UpdateFinish);
        }
        // The values parsed beside "-d" decide what follows: "-d /a -frameWnd=7 -gameurl=u" goes
        // on as the game window, "-d /a" as a normal start. RunRole calls the provider again, this
        // time asking for a window system.
        return RunRole(m_plan.fallbackRole());
    case Role::UninstallRequest:
    case Role::UninstallRun:
        RunRole(m_plan.role);
        return false;
    case Role::GameWindow:
    case Role::Normal:
        return RunRole(m_plan.role);
    }
    return false;
}

bool CRevivu_QxApp::RunRole(Role role)
{
    // Comes before the procedure is looked up, so the application object exists by the time a
    // role's code runs.
    ProvideApplication(role);
    switch (role) {
    case Role::UninstallRequest:
        if (!m_procedures.requestUninstall)
            break;
        m_procedures.requestUninstall();
        return false;
    case Role::UninstallRun:
        if (!m_procedures.runUninstall)
            break;
        m_procedures.runUninstall(m_plan.path);
        return false;
    case Role::GameWindow:
        if (!m_procedures.startGameWindow)
            break;
        // The one branch that can return true and so lead to the event loop.
        return m_procedures.startGameWindow(m_plan.frameWnd, m_plan.gameUrl);
    case Role::Normal:
        if (!m_procedures.runMainWindow)
            break;
        m_procedures.runMainWindow();
        return false;
    // InitInstance never passes this role, as fallbackRole() yields only GameWindow or Normal; the
    // case completes the switch.
    case Role::UpdateFinish:
        break;
    }
    reportMissing(role);
    return false;
}

int CRevivu_QxApp::ExitInstance()
{
    return 0;
}

int CRevivu_QxApp::Run()
{
    if (InitInstance())
        QCoreApplication::exec();
    return ExitInstance();
}
