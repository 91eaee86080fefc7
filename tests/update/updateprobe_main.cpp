// A downloaded client in miniature, built from the same update code as the client.
//   "-d <path>" on the raw command line: finishes the update exactly as the client does, its
//   target checked against this probe's own installation.
//   Otherwise (a normal start): with UPDATE_PROBE_CHECK set it runs the version check first;
//   with UPDATE_PROBE_OUT set it writes two lines to that file, which appears complete or not
//   at all: its raw command line and its executable's path.
#include "app/launchplan.h"
#include "app/roleprocedures.h"
#include "platform/commandline.h"
#include "platform/process.h"
#include "update/versioncheck.h"

#include <QCoreApplication>
#include <QSaveFile>

int main(int argc, char* argv[])
{
    int qtArgc = argc > 0 ? 1 : 0;
    QCoreApplication app(qtArgc, argv);
    const QString line = Platform::rawCommandLine().text;
    const LaunchPlan plan = decideLaunchPlan(line);
    if (plan.role == Role::UpdateFinish && finishClientUpdate(plan.path))
        return 0; // handed over

    if (qEnvironmentVariableIsSet("UPDATE_PROBE_CHECK"))
        checkClientVersion();
    if (qEnvironmentVariableIsSet("UPDATE_PROBE_OUT")) {
        QSaveFile out(qEnvironmentVariable("UPDATE_PROBE_OUT"));
        const QByteArray report = line.toUtf8() + '\n' + Platform::executablePath().toUtf8() + '\n';
        if (!out.open(QIODevice::WriteOnly) || out.write(report) != report.size() || !out.commit())
            return 2;
    }
    return 0;
}
