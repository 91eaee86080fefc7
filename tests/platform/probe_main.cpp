// Reports, on standard output, what the platform layer sees of this process:
//   line 1: the raw command line
//   line 2: the role the command line decides
//   line 3: the executable's path
// With PROBE_OUT set the lines go to that file instead, which appears complete or not at all.
// With PROBE_DEBUG_TEXT set it also writes that text through the debug sink.
#include "app/launchplan.h"
#include "platform/commandline.h"
#include "platform/debugsink.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    int qtArgc = argc > 0 ? 1 : 0;
    QCoreApplication app(qtArgc, argv);
    const QString line = Platform::rawCommandLine().text;
    const LaunchPlan plan = decideLaunchPlan(line);
    const QByteArray report = line.toUtf8() + '\n' +
                              QByteArray::number(static_cast<int>(plan.role)) + '\n' +
                              Platform::executablePath().toUtf8() + '\n';
    if (qEnvironmentVariableIsSet("PROBE_OUT")) {
        QSaveFile out(qEnvironmentVariable("PROBE_OUT"));
        if (!out.open(QIODevice::WriteOnly) || out.write(report) != report.size() || !out.commit())
            return 2;
    } else {
        std::fwrite(report.constData(), 1, static_cast<size_t>(report.size()), stdout);
    }
    if (qEnvironmentVariableIsSet("PROBE_DEBUG_TEXT"))
        Platform::debugOutput(qEnvironmentVariable("PROBE_DEBUG_TEXT"));
    return 0;
}
