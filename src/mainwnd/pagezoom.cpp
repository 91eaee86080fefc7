/*
 * Snaps zoom factors to the entries of kSteps and keeps one per host as a whole percentage;
 * reading snaps as well as writing, so the rounding to a percentage loses nothing.
 */
#include "mainwnd/pagezoom.h"

#include "settings/settings.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace PageZoom {

double nearestStep(double factor)
{
    double best = 1.0;
    for (double s : kSteps) {
        if (std::abs(s - factor) < std::abs(best - factor))
            best = s;
    }
    return best;
}

double step(double factor, int direction)
{
    const double from = nearestStep(factor);
    // The exact comparison finds its entry because nearestStep() returns a value of the table
    // itself, so `at` can be dereferenced.
    const auto* at = std::find(std::begin(kSteps), std::end(kSteps), from);
    if (direction > 0 && std::next(at) != std::end(kSteps))
        return *std::next(at);
    if (direction < 0 && at != std::begin(kSteps))
        return *std::prev(at);
    return from;
}

QString siteKey(const QUrl& url)
{
    return url.host(QUrl::FullyEncoded).toLower();
}

double saved(const QUrl& url)
{
    const QString key = siteKey(url);
    if (key.isEmpty())
        return 1.0;
    const QString value = Settings::text(Settings::kZoom, key);
    bool ok = false;
    const int percent = value.trimmed().toInt(&ok);
    if (!ok || percent <= 0)
        return 1.0;
    // A third is kept as 33, and 0.33 is nearest to 1.0 / 3; a value of 500 comes back as 3.0.
    return nearestStep(percent / 100.0);
}

void save(const QUrl& url, double factor)
{
    const QString key = siteKey(url);
    if (key.isEmpty())
        return;
    Settings::setText(Settings::kZoom, key,
                      QString::number(std::lround(nearestStep(factor) * 100)));
}

} // namespace PageZoom
