// Reports, on standard output, what the platform layer sees of this process:
//   line 1: the raw command line
//   line 2: the role the command line decides
//   line 3: the executable's path
// With PROBE_OUT set the lines go to that file instead, which appears complete or not at all.
// With PROBE_DEBUG_TEXT set it also logs that text, as PROBE_DEBUG_THROUGH says: "cache" (or
// nothing) a debug message of the cache layer, "install-warning" a warning of the installation's,
// "other" a warning of a category that is not the client's.
#include "app/launchplan.h"
#include "cache/logcategory.h"
#include "install/logcategory.h"
#include "platform/commandline.h"
#include "platform/debugsink.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cstdio>

namespace {

Q_LOGGING_CATEGORY(lcOther, "probe")

void logProbeText(const QString& text)
{
    const QString through = qEnvironmentVariable("PROBE_DEBUG_THROUGH");
    if (through == u"install-warning")
        qCWarning(lcInstall).noquote() << text;
    else if (through == u"other")
        qCWarning(lcOther).noquote() << text;
    else
        qCDebug(lcCache).noquote() << text;
}

} // namespace

int main(int argc, char* argv[])
{
    Platform::installDebugOutput();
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
        logProbeText(qEnvironmentVariable("PROBE_DEBUG_TEXT"));
    return 0;
}
