// A stand-in for a launcher start: sets up the application the way main() and the application
// object do, then runs the installation. Built in several versions (PROBE_VERSION) so the tests
// can start older and newer executables.
#include "install/ensureinstalled.h"
#include "platform/process.h"
#include "res/strings.h"
#include "update/versionrecord.h"

#include <QCoreApplication>
#include <QFileInfo>

#ifdef PROBE_VERSION
#define PROBE_WIDE_(text) u##text
#define PROBE_WIDE(text) PROBE_WIDE_(text)
#define PROBE_TEXT_(version) #version
#define PROBE_TEXT(version) PROBE_TEXT_(version)

namespace {

constexpr auto kRecord = VersionRecord::make(VersionRecord::kLanguage, VersionRecord::kCodePage,
                                             PROBE_WIDE(PROBE_TEXT(PROBE_VERSION)));
[[gnu::section(CORVALIN_VERSION_SECTION), gnu::used]] const auto kRecordInFile = kRecord;

} // namespace
#endif

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QFileInfo(Platform::executablePath()).completeBaseName());
    QCoreApplication::setOrganizationName(Texts::settingsKey());
    ensureInstalled();
    return 0;
}
