#include "web/enginecookiefile.h"

#include "web/logcategory.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>

namespace {

// The engine counts time in microseconds since 1601-01-01 UTC.
constexpr qint64 kEpochDeltaMs = 11644473600000;

QDateTime engineTime(sqlite3_int64 microseconds)
{
    return QDateTime::fromMSecsSinceEpoch(microseconds / 1000 - kEpochDeltaMs, QTimeZone::utc());
}

QByteArray columnBytes(sqlite3_stmt* row, int column)
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(row, column));
    return data ? QByteArray(data, sqlite3_column_bytes(row, column)) : QByteArray();
}

bool hasControlCharacter(const QByteArray& text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](char c) { return (c >= 0 && c < 0x20) || c == 0x7f; });
}

QNetworkCookie::SameSite sameSiteOf(int stored)
{
    switch (stored) {
    case 0:
        return QNetworkCookie::SameSite::None;
    case 1:
        return QNetworkCookie::SameSite::Lax;
    case 2:
        return QNetworkCookie::SameSite::Strict;
    default:
        return QNetworkCookie::SameSite::Default;
    }
}

class Database final
{
public:
    ~Database() { sqlite3_close(m_db); }
    sqlite3* m_db = nullptr;
};

class Statement final
{
public:
    ~Statement() { sqlite3_finalize(m_statement); }
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace

std::optional<QList<QNetworkCookie>> readEngineCookieFile(const QString& path,
                                                          bool withSessionCookies)
{
    if (!QFileInfo(path).isFile())
        return QList<QNetworkCookie>();
    const auto failed = [&](sqlite3* db) {
        qCWarning(lcWeb).noquote()
            << QStringLiteral("cookies on disk not read (%1): %2")
                   .arg(path, QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"));
        return std::nullopt;
    };
    Database database;
    // Read-only: a file the engine left half written (a crash) is refused rather than repaired.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &database.m_db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK)
        return failed(database.m_db);
    sqlite3_busy_timeout(database.m_db, 0);
    Statement statement;
    static constexpr char kQuery[] =
        "SELECT host_key, name, value, encrypted_value, path, expires_utc, is_secure, "
        "is_httponly, is_persistent, samesite, top_frame_site_key FROM cookies "
        // Of two with one name, domain and path the engine keeps the newer.
        "ORDER BY creation_utc";
    if (sqlite3_prepare_v2(database.m_db, kQuery, -1, &statement.m_statement, nullptr) != SQLITE_OK)
        return failed(database.m_db);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> cookies;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.m_statement)) == SQLITE_ROW) {
        sqlite3_stmt* row = statement.m_statement;
        const QString domain = QString::fromUtf8(columnBytes(row, 0));
        const QByteArray name = columnBytes(row, 1);
        const QByteArray value = columnBytes(row, 2);
        // A value only the engine could decrypt, a cookie of a frame under another site, or one
        // the engine deletes as it loads it.
        if (domain.isEmpty() || name.isEmpty() ||
            (value.isEmpty() && sqlite3_column_bytes(row, 3) > 0) ||
            sqlite3_column_bytes(row, 10) > 0 || hasControlCharacter(name) ||
            hasControlCharacter(value))
            continue;
        const bool persistent = sqlite3_column_int(row, 8) != 0;
        if (!persistent && !withSessionCookies)
            continue;
        QNetworkCookie cookie(name, value);
        cookie.setDomain(domain);
        cookie.setPath(QString::fromUtf8(columnBytes(row, 4)));
        if (persistent) {
            cookie.setExpirationDate(engineTime(sqlite3_column_int64(row, 5)));
            if (cookie.expirationDate() <= now)
                continue;
        }
        cookie.setSecure(sqlite3_column_int(row, 6) != 0);
        cookie.setHttpOnly(sqlite3_column_int(row, 7) != 0);
        cookie.setSameSitePolicy(sameSiteOf(sqlite3_column_int(row, 9)));
        cookies << cookie;
    }
    if (step != SQLITE_DONE)
        return failed(database.m_db);
    return cookies;
}
