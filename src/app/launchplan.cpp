/*
 * Sorts a raw command line into a launch plan by its first two characters, its last two and two
 * embedded keys. The game-window values are read first because fallbackRole() depends on them.
 */
#include "app/launchplan.h"

#include "settings/decimal.h"

LaunchPlan decideLaunchPlan(const QString& commandLine)
{
    LaunchPlan plan;
    const QStringView line(commandLine);
    const QStringView head = line.first(qMin<qsizetype>(2, line.size()));
    const QStringView tail = line.last(qMin<qsizetype>(2, line.size()));

    // The game-window values are always parsed: a failed update falls back to them.
    QStringView s = line;
    static constexpr QStringView frameKey = u"-frameWnd=";
    static constexpr QStringView urlKey = u"-gameurl=";
    // "-frameWnd=12 -gameurl=x" gives 12 and "x". A number with no space after it is ignored, and
    // the address is searched for only behind the number.
    if (const qsizetype p = s.indexOf(frameKey); p >= 0) {
        s = s.sliced(p + frameKey.size());
        if (const qsizetype q = s.indexOf(u' '); q >= 0) {
            plan.frameWnd = toDecimalInt(s.first(q));
            s = s.sliced(q);
        }
    }
    if (const qsizetype r = s.indexOf(urlKey); r >= 0)
        plan.gameUrl = s.sliced(r + urlKey.size()).toString();

    if (head == u"-d" && line.size() != 2) {
        plan.role = Role::UpdateFinish;
        plan.path = line.size() > 3 ? line.sliced(3).toString() : QString();
    } else if (head == u"-d") {
        plan.role = plan.fallbackRole();
    } else if (tail == u"-u") {
        // A bare "-u" is both head and tail; testing the tail first makes it a request.
        plan.role = Role::UninstallRequest;
    } else if (head == u"-u") {
        plan.role = Role::UninstallRun;
        plan.path = line.size() > 3 ? line.sliced(3).toString() : QString();
    } else {
        plan.role = plan.fallbackRole();
    }
    return plan;
}
