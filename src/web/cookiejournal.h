#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QObject>

class QWebEngineProfile;

// Every cookie of a browser profile, kept in memory: those its cookie file holds when the journal
// is made (the remembered login of an earlier run), then each change its cookie store reports.
// The engine writes cookies to disk only now and then (about every 30 seconds), so the disk is no
// place to learn the session a page has just been given; the store reports each change at once,
// but never what the engine restores from disk (loadAllCookies() included), hence the file
// (enginecookiefile.h). Lives as a child of the profile; create it once the profile's storage
// folder and cookie policy are set and before the profile's first page: the engine opens its
// file with that page, and the store reports a change only once.
class CookieJournal final : public QObject
{
    Q_OBJECT

public:
    explicit CookieJournal(QWebEngineProfile* profile);

    // The journal of `profile`, or null when it has none.
    static CookieJournal* of(const QWebEngineProfile* profile);

    // The cookies now in the store that have not expired: those on disk when the journal was made,
    // with every change since.
    QList<QNetworkCookie> cookies() const;

private:
    // A cookie is known by its name, domain and path: a newer one with the same three replaces it.
    static QByteArray keyOf(const QNetworkCookie& cookie);

    QHash<QByteArray, QNetworkCookie> m_cookies;
};
