#pragma once

#include <QString>
#include <QUrl>

// The game page's zoom: the engine's steps from 25 % to 300 %, kept per game site (the page's
// host) in the settings file's [Zoom] section, as a whole percentage.
namespace PageZoom {

inline constexpr double kSteps[] = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8, 0.9, 1.0,
                                    1.1,  1.25,    1.5, 1.75,    2.0,  2.5, 3.0};

// The step after `factor` upwards (`direction` > 0) or downwards; the end step stays.
double step(double factor, int direction);
// The step nearest `factor`.
double nearestStep(double factor);

// The key a site's zoom is kept under: the host in its ASCII form, empty when there is none.
QString siteKey(const QUrl& url);
// The kept zoom of the site of `url`, 1.0 when none is kept or the value is not a percentage.
double saved(const QUrl& url);
// Keeps `factor` for the site of `url` (nothing for an address without a host).
void save(const QUrl& url, double factor);

} // namespace PageZoom
