#pragma once

#include <QString>

// Size above which CheckClientVersion deletes the update log.
inline constexpr qint64 kUpdateLogLimit = 10'485'760;

// Run once per login form, when its first page has loaded: deletes an update log larger than
// kUpdateLogLimit, removes a temporary client left by an earlier update from the shared
// temporary folder, and logs the address at which the update server answers version queries
// for the running executable. Sends nothing anywhere; every failure is silent.
void checkClientVersion();

// The version-query address for a client whose version text is `versionText`.
QString versionRequestAddress(const QString& versionText);
