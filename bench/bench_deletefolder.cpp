// Cleaning a cache-like tree (20,000 small files in nested folders) with DeleteFolderContents,
// against `rm -rf` of the same tree, both measured in this run. Prints the ratio.

#include "cache/deletefolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTop = 20;
constexpr int kSub = 10;
// The three sizes multiply to the file count printed at the end, so changing one changes the
// report too.
constexpr int kFiles = 100; // per subfolder: 20 x 10 x 100 = 20,000 files
constexpr int kRounds = 5;

// Builds the tree under root, creating root itself when it is absent. File names are the counter
// padded to 16 hex digits plus "_0", so number 99 becomes 0000000000000063_0. The first failure
// returns false and leaves a partly built tree.
bool makeTree(const QString& root)
{
    const QByteArray bytes(512, 'c');
    for (int t = 0; t < kTop; ++t) {
        for (int s = 0; s < kSub; ++s) {
            const QString folder = QStringLiteral("%1/t%2/s%3").arg(root).arg(t).arg(s);
            if (!QDir().mkpath(folder))
                return false;
            for (int f = 0; f < kFiles; ++f) {
                QFile file(QStringLiteral("%1/%2_0").arg(folder).arg(f, 16, 16, QLatin1Char('0')));
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                    return false;
            }
        }
    }
    return true;
}

// Sorts its own copy, so the caller's samples keep their order. Five rounds give index 2, the
// third smallest; the vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    const QString root = scratch.filePath(QStringLiteral("cache"));
    std::vector<double> ours, reference;
    for (int round = 0; round < kRounds; ++round) {
        if (!makeTree(root))
            return 1;
        QElapsedTimer clock;
        clock.start();
        deleteFolderContents(root);
        ours.push_back(clock.nsecsElapsed() / 1e6);
        // Checked after the time is stored, so this look at the folder is not measured. Leftovers
        // end the run with 2, setup failures with 1.
        if (!QDir(root).isEmpty())
            return 2;

        if (!makeTree(root))
            return 1;
        clock.restart();
        // This time includes starting the process and waiting for it to end.
        if (QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), root}) != 0)
            return 1;
        reference.push_back(clock.nsecsElapsed() / 1e6);
    }
    const double a = median(ours), b = median(reference);
    std::printf("files: %d\nDeleteFolderContents: %.1f ms (median of %d)\nrm -rf: %.1f ms\n"
                "ratio (ours / rm -rf): %.2f\n",
                kTop * kSub * kFiles, a, kRounds, b, a / b);
    return 0;
}
