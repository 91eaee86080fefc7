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

// A path that cannot be kept is refused, on standard error and the debug sink.
void reportRefusal(const QString& what)
{
    Platform::reportToUser(what);
    qCDebug(lcApp).noquote() << what;
}

} // namespace

Application::Application(std::unique_ptr<RoleProcedures> procedures)
    : m_procedures(std::move(procedures))
{}

void Application::setSettingsKey(const QString& key)
{
    m_settingsKey = key;
    QCoreApplication::setOrganizationName(key);
}

int Application::run()
{
    const Platform::CommandLine commandLine = Platform::rawCommandLine();
    return run(commandLine.text, commandLine.isText);
}

int Application::run(const QString& commandLine, bool commandLineIsText)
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
        return EXIT_FAILURE;
    }
    // A path taken from a command line that is not text would name another file.
    if (m_plan.role == Role::UninstallRun && !commandLineIsText) {
        reportRefusal(
            QStringLiteral("the path to uninstall is not UTF-8 text; nothing is removed"));
        return EXIT_FAILURE;
    }

    // A role whose work is done leaves the loop as soon as it is entered, with its status; the
    // others end it themselves (QCoreApplication::exit).
    if (const std::optional<int> done = startRole(commandLineIsText)) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [status = *done] { QCoreApplication::exit(status); },
            Qt::QueuedConnection);
    }
    return QCoreApplication::exec();
}

std::optional<int> Application::startRole(bool commandLineIsText)
{
    Role role = m_plan.role;
    if (role == Role::UpdateFinish) {
        m_procedures->makeApplication(false);
        if (!commandLineIsText) {
            // No path here names the target: its copy is refused like any other.
            reportRefusal(QStringLiteral("the update's target is not UTF-8 text"));
            m_procedures->refuseUpdate(EILSEQ);
        } else if (m_procedures->finishUpdate(m_plan.path)) {
            return 0; // handed over
        }
        role = m_plan.fallbackRole();
    }

    m_procedures->makeApplication(role != Role::UninstallRun);
    switch (role) {
    case Role::UninstallRequest:
        m_procedures->requestUninstall();
        return 0;
    case Role::UninstallRun:
        m_procedures->runUninstall(m_plan.path);
        return 0;
    case Role::GameWindow:
        if (!m_procedures->startGameWindow(m_plan.frameWnd, m_plan.gameUrl))
            return EXIT_FAILURE;
        return std::nullopt;
    case Role::Normal:
    case Role::UpdateFinish: // not a fallback
        break;
    }
    m_procedures->startNormalStart();
    return std::nullopt;
}
