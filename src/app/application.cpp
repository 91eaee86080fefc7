#include "app/application.h"

#include "app/logcategory.h"
#include "platform/commandline.h"
#include "platform/debugsink.h"
#include "platform/folders.h"
#include "res/strings.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdlib>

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
    return "unknown";
}

void reportMissing(Role role)
{
    Platform::reportToUser(
        QStringLiteral("the %1 is not part of this build").arg(QLatin1String(roleName(role))));
}

// A path that cannot be kept is refused, on standard error and the debug sink.
void reportRefusal(const QString& what)
{
    Platform::reportToUser(what);
    qCDebug(lcApp).noquote() << what;
}

} // namespace

Application::Application(RoleProcedures procedures, ApplicationProvider provider)
    : m_procedures(std::move(procedures))
    , m_provider(std::move(provider))
{}

void Application::makeToolkitApplication(Role role)
{
    if (m_provider)
        m_provider(role != Role::UpdateFinish && role != Role::UninstallRun);
}

void Application::setSettingsKey(const QString& key)
{
    m_settingsKey = key;
    QCoreApplication::setOrganizationName(key);
}

bool Application::start()
{
    bool isText = true;
    const QString commandLine = Platform::rawCommandLine(&isText);
    return start(commandLine, isText);
}

bool Application::start(const QString& commandLine, bool commandLineIsText)
{
    // Controls, control hosting and the drawing library need no start-up here: the toolkit's
    // application object, made for the chosen role, provides them.
    setSettingsKey(Texts::settingsKey());

    m_plan = decideLaunchPlan(commandLine);
    // Every role keeps its files below these folders. Named in bytes that are not UTF-8 text,
    // they have no path here: one made of their text would be another folder, a second tree.
    if (Platform::appDataFolder().isEmpty() || Platform::configFolder().isEmpty()) {
        reportRefusal(QStringLiteral("the data or configuration folder ($XDG_DATA_HOME, "
                                     "$XDG_CONFIG_HOME or $HOME) is not named in UTF-8 text; "
                                     "nothing is done"));
        m_exitCode = EXIT_FAILURE;
        return false;
    }
    // A path taken from a command line that is not text would name another file.
    if (m_plan.role == Role::UninstallRun && !commandLineIsText) {
        reportRefusal(
            QStringLiteral("the path to uninstall is not UTF-8 text; nothing is removed"));
        m_exitCode = EXIT_FAILURE;
        return false;
    }

    switch (m_plan.role) {
    case Role::UpdateFinish:
        if (m_procedures.finishUpdate) {
            makeToolkitApplication(Role::UpdateFinish);
            // A completed hand-over ends the process with status 0.
            if (commandLineIsText) {
                if (m_procedures.finishUpdate(m_plan.path))
                    return false;
            } else if (m_procedures.refuseUpdate) {
                // No path here names the target: its copy is refused like any other.
                reportRefusal(QStringLiteral("the update's target is not UTF-8 text"));
                m_procedures.refuseUpdate(EILSEQ);
            }
        } else {
            reportMissing(Role::UpdateFinish);
        }
        return runRole(m_plan.fallbackRole());
    case Role::UninstallRequest:
    case Role::UninstallRun:
        runRole(m_plan.role);
        return false;
    case Role::GameWindow:
    case Role::Normal:
        return runRole(m_plan.role);
    }
    return false;
}

bool Application::runRole(Role role)
{
    makeToolkitApplication(role);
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
        if (m_procedures.startGameWindow(m_plan.frameWnd, m_plan.gameUrl))
            return true;
        m_exitCode = EXIT_FAILURE;
        return false;
    case Role::Normal:
        if (!m_procedures.runNormalStart)
            break;
        m_procedures.runNormalStart();
        return false;
    case Role::UpdateFinish:
        break;
    }
    reportMissing(role);
    return false;
}

int Application::run()
{
    // The event loop's own end code is not the process's: a role that ran reports through
    // exitCode().
    if (start())
        QCoreApplication::exec();
    return exitCode();
}
