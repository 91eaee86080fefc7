// One EnsureInstalled call, as the first one of a fresh process, the way every launcher start
// makes it. Prints its wall time in microseconds; bench/run-bench.py runs it from the installed
// copy in a real installed home and sets the figure against the installed client's start.
//
// The home is whatever HOME, XDG_* and CORVALIN_MACHINE_DIR say: never run it in a real one.

#include "install/ensureinstalled.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    ensureInstalled();
    const qint64 ns = clock.nsecsElapsed();
    std::printf("%.1f\n", ns / 1e3);
    return 0;
}
