#include "web/cookiejournal.h"

#include "web/enginecookiefile.h"
#include "web/logcategory.h"

#include <QDateTime>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

CookieJournal::CookieJournal(QWebEngineProfile* profile)
    : QObject(profile)
{
    setObjectName(QStringLiteral("cookie-journal"));
    QWebEngineCookieStore* store = profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie& cookie) { m_cookies.insert(keyOf(cookie), cookie); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& cookie) { m_cookies.remove(keyOf(cookie)); });
    if (profile->isOffTheRecord() ||
        profile->persistentCookiesPolicy() == QWebEngineProfile::NoPersistentCookies)
        return;
    const bool sessionCookiesKept =
        profile->persistentCookiesPolicy() == QWebEngineProfile::ForcePersistentCookies;
    const auto onDisk = readEngineCookieFile(
        profile->persistentStoragePath() + QStringLiteral("/Cookies"), sessionCookiesKept);
    for (const QNetworkCookie& cookie : onDisk.value_or(QList<QNetworkCookie>()))
        m_cookies.insert(keyOf(cookie), cookie);
    if (onDisk)
        qCDebug(lcWeb).noquote()
            << QStringLiteral("cookie journal: %1 cookies on disk").arg(onDisk->size());
}

CookieJournal* CookieJournal::of(const QWebEngineProfile* profile)
{
    return profile ? profile->findChild<CookieJournal*>(QStringLiteral("cookie-journal"),
                                                        Qt::FindDirectChildrenOnly)
                   : nullptr;
}

QList<QNetworkCookie> CookieJournal::cookies() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> live;
    for (const QNetworkCookie& cookie : m_cookies) {
        if (cookie.isSessionCookie() || cookie.expirationDate() > now)
            live << cookie;
    }
    return live;
}

QByteArray CookieJournal::keyOf(const QNetworkCookie& cookie)
{
    return cookie.name() + '\n' + cookie.domain().toUtf8() + '\n' + cookie.path().toUtf8();
}
