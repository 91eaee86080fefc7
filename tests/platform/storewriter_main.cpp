// Another client writing the settings file and the installation's records, for the tests of
// writers that run at once. It says "ready" and waits until the named pipe <gate> is opened for
// writing (so that all of them start together), writes through the client's own code and ends
// with status 0 only when every write reported success:
//   <gate> profile <file> <writer> <count>   <count> entries "w<writer>k<i>=<writer>.<i>" in
//                                            section [Setting]
//   <gate> profilecopy <app> <writer> <count>  <count> times the profile copy of an installation
//                                            at /w<writer>/corvalin in <app>'s profile
//   <gate> createentry - <writer>            the entry for an installation at /w<writer>/corvalin
//                                            in the machine's list, says "new" or "existing"
#include "install/installrecords.h"
#include "platform/profile.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace Platform;

int main(int argc, char* argv[])
{
    if (argc < 4)
        return 2;
    const std::string mode = argv[2];
    const QString target = QString::fromUtf8(argv[3]);
    const int writer = argc > 4 ? std::atoi(argv[4]) : 0;
    const int count = argc > 5 ? std::atoi(argv[5]) : 0;

    // Opening a pipe for reading waits for its writer: every process waiting there goes on at
    // the same moment.
    std::puts("ready");
    std::fflush(stdout);
    const int gate = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (gate < 0)
        return 3;
    ::close(gate);

    const auto name = [writer](int i) {
        return QStringLiteral("w%1k%2").arg(writer).arg(i);
    };
    const auto data = [writer](int i) {
        return QStringLiteral("%1.%2").arg(writer).arg(i);
    };
    const auto installation = [writer] {
        const QString exe = QStringLiteral("/w%1/corvalin").arg(writer);
        return InstallRecords::UninstallValues{exe, QStringLiteral("Corvalin"),
                                               QStringLiteral("Tervox Games"),
                                               exe + QStringLiteral(" -u")};
    };
    bool ok = true;
    if (mode == "profile") {
        for (int i = 0; i < count; ++i)
            ok = Profile::writeString(target, QStringLiteral("Setting"), name(i), data(i)) && ok;
    } else if (mode == "profilecopy") {
        for (int i = 0; i < count; ++i)
            ok = InstallRecords::writeProfileCopy(target, installation()) && ok;
    } else if (mode == "createentry") {
        std::puts(InstallRecords::createUninstallEntry(installation()) ? "new" : "existing");
    } else {
        return 2;
    }
    return ok ? 0 : 1;
}
