// The role decision over any raw command line.
#include "app/launchplan.h"
#include "settings/decimal.h"

#include "fuzzsupport.h"

#include <QString>

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace {

// The C library's conversion, which toDecimalInt follows, clamped to 32 bits.
qint32 referenceDecimal(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    const long long value = std::strtoll(bytes.constData(), nullptr, 10);
    if (value > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (value < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return qint32(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks how the rest becomes text: UTF-8, or raw UTF-16 units so that lone
    // surrogates and other odd units reach the parser too.
    const auto* rest = reinterpret_cast<const char*>(data + 1);
    const qsizetype restSize = qsizetype(size - 1);
    const QString line = (data[0] & 1) ? QString(reinterpret_cast<const QChar*>(rest), restSize / 2)
                                       : QString::fromUtf8(rest, restSize);

    const LaunchPlan plan = decideLaunchPlan(line);

    switch (plan.role) {
    case Role::UpdateFinish:
        FUZZ_CHECK(line.startsWith(u"-d") && line.size() != 2);
        FUZZ_CHECK(plan.path == line.mid(3));
        break;
    case Role::UninstallRun:
        FUZZ_CHECK(line.startsWith(u"-u") && !line.endsWith(u"-u"));
        FUZZ_CHECK(plan.path == line.mid(3));
        break;
    case Role::UninstallRequest:
        FUZZ_CHECK(line.endsWith(u"-u"));
        FUZZ_CHECK(plan.path.isEmpty());
        break;
    case Role::GameWindow:
        FUZZ_CHECK(plan.frameWnd != 0 && line.contains(u"-frameWnd="));
        FUZZ_CHECK(plan.path.isEmpty());
        break;
    case Role::Normal:
        FUZZ_CHECK(plan.frameWnd == 0);
        FUZZ_CHECK(plan.path.isEmpty());
        break;
    }
    // The address is always the line's end, never text made up or moved.
    if (!plan.gameUrl.isEmpty())
        FUZZ_CHECK(line.endsWith(plan.gameUrl) && line.contains(u"-gameurl="));
    if (plan.frameWnd != 0)
        FUZZ_CHECK(line.contains(u"-frameWnd="));

    FUZZ_CHECK(toDecimalInt(line) == referenceDecimal(line));
    return 0;
}
