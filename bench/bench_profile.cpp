// The settings file as the issue found it: 64 MB of blank lines (32 million lines), the section
// looked for missing. Times a read and a write of one value with the client's profile functions,
// against reading the same file in blocks and counting its lines (the least any reader must do),
// both in this run; prints the ratios and how far the peak resident size rose for each.

#include "platform/profile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr qint64 kBlank = 64 * 1024 * 1024;
constexpr int kRounds = 5;

bool writeBlankLines(const QString& path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block;
    for (int i = 0; i < 512 * 1024; ++i)
        block.append("\r\n");
    for (qint64 done = 0; done < kBlank; done += block.size()) {
        if (out.write(block) != block.size())
            return false;
    }
    return true;
}

qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(QByteArray(field) + ':')))
            return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ')[0].toLongLong();
    }
    return -1;
}

// Runs `work` with a fresh peak; the time in ms and the peak's rise in KiB.
template <typename Work> std::pair<double, qint64> measure(Work work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 base = statusKiB("VmRSS");
    QElapsedTimer clock;
    clock.start();
    work();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return {ms, statusKiB("VmHWM") - base};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("systemset.ini"));
    if (!scratch.isValid() || !writeBlankLines(file))
        return 1;

    std::vector<double> floorMs, readMs, writeMs;
    qint64 floorKiB = 0, readKiB = 0, writeKiB = 0;
    qint64 lines = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The written value is taken out again, so every round works on the same file.
        if (round > 0 && !writeBlankLines(file))
            return 1;
        const auto [fms, fkib] = measure([&] {
            QFile in(file);
            in.open(QIODevice::ReadOnly);
            QByteArray block(64 * 1024, Qt::Uninitialized);
            lines = 0;
            for (qint64 n; (n = in.read(block.data(), block.size())) > 0;)
                lines += std::count(block.constData(), block.constData() + n, '\n');
        });
        const auto [rms, rkib] = measure([&] {
            Platform::Profile::readString(file, QStringLiteral("Setting"), QStringLiteral("start"),
                                          QStringLiteral("-1"));
        });
        const auto [wms, wkib] = measure([&] {
            Platform::Profile::writeString(file, QStringLiteral("Setting"), QStringLiteral("start"),
                                           QStringLiteral("1001"));
        });
        floorMs.push_back(fms);
        readMs.push_back(rms);
        writeMs.push_back(wms);
        floorKiB = std::max(floorKiB, fkib);
        readKiB = std::max(readKiB, rkib);
        writeKiB = std::max(writeKiB, wkib);
    }

    const double f = median(floorMs), r = median(readMs), w = median(writeMs);
    std::printf("64 MiB of blank lines (%lld lines), median of %d rounds\n", lines, kRounds);
    std::printf("  block read, lines counted:  %8.1f ms  peak +%lld KiB\n", f, floorKiB);
    std::printf("  readString (key missing):   %8.1f ms  peak +%lld KiB  (%.1fx the floor)\n", r,
                readKiB, r / f);
    std::printf("  writeString (new section):  %8.1f ms  peak +%lld KiB  (%.1fx the floor)\n", w,
                writeKiB, w / f);
    return 0;
}
