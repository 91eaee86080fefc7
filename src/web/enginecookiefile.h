#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QString>

#include <optional>

// The cookies a browser profile keeps on disk, as the engine will restore them: its cookie
// database (the profile's persistent storage folder, "Cookies", an SQLite file with a row per
// cookie, values unencrypted), read once, before the engine opens it. Expired cookies and those
// kept for a third-party frame of another top-level site (partitioned) are left out, session
// cookies too unless `withSessionCookies` (the engine restores them only when it keeps session
// cookies, ForcePersistentCookies). Values, HttpOnly, expiry and SameSite as stored.
//
// Only while the engine has not opened the file: closing any descriptor of a file drops every
// lock this process holds on it, the engine's as well.
//
// An empty list when there is no such file; nullopt when it cannot be read.
std::optional<QList<QNetworkCookie>> readEngineCookieFile(const QString& path,
                                                          bool withSessionCookies);
