#include "web/cookiejournal.h"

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
    // The store reports only the cookies that change from now on; those it has on disk (the
    // remembered login of an earlier run) come once it has loaded them, as soon as its network
    // side runs.
    store->loadAllCookies();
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
