#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QObject>

class QWebEngineProfile;

// Every cookie of a browser profile as its cookie store reports them, kept in memory from the
// profile's first page on. The engine writes cookies to disk only now and then (about every 30
// seconds), so the disk is no place to learn the session a page has just been given; the store
// reports each change at once, and the journal asks it for the cookies it keeps on disk from
// earlier runs. Lives as a child of the profile; create it before the profile's first page, as
// the store reports a change only once.
class CookieJournal final : public QObject
{
    Q_OBJECT

public:
    explicit CookieJournal(QWebEngineProfile* profile);

    // The journal of `profile`, or null when it has none.
    static CookieJournal* of(const QWebEngineProfile* profile);

    // The cookies now in the store that have not expired.
    QList<QNetworkCookie> cookies() const;

private:
    // A cookie is known by its name, domain and path: a newer one with the same three replaces it.
    static QByteArray keyOf(const QNetworkCookie& cookie);

    QHash<QByteArray, QNetworkCookie> m_cookies;
};
