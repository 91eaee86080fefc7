#pragma once

#include "cache/urlcache.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct CookieEntries;

// The client's URL cache: the entries of the browser profile's HTTP disk cache, then the
// profile's cookies as cookie entries. Deleting an entry removes its files; cookies are never
// deleted through it. Each cleaning takes a view of its own; any thread may use one.
class EngineUrlCache final : public ListedUrlCacheView
{
public:
    // The profile's cache and cookies.
    EngineUrlCache();
    // The HTTP cache in `folder` and no cookies.
    explicit EngineUrlCache(QString folder);

    bool deleteEntry(const QString& sourceUrl) override;

protected:
    QList<UrlCacheEntry> entries() override;

private:
    QString m_folder;
    std::shared_ptr<CookieEntries> m_cookies;
    // Address -> "_0" files, from the latest listing.
    QMultiHash<QString, QString> m_files;
};

// The temporary internet files folder: the browser profile's cache folder. Nothing when it does
// not exist (nothing is created) or is not a real folder.
std::optional<QString> internetCacheFolder();

// deleteUrlCacheEntries on the client's URL cache.
bool deleteUrlCacheEntries();

// The client's URL cache and the temporary internet files folder emptied; cookies and
// "desktop.ini" files stay. Runs on any thread; the engine's own work is handed to the
// user-interface thread and waited for.
void cleanBrowserCache();

// Pages already open keep copies of what they loaded in memory, and go on using them after a
// cleaning. This makes the engine drop those copies and whatever is left of its HTTP cache, and
// returns once the engine is done (3 s at most). The engine then restarts its network layer,
// which ends the pages' open connections: the monitor's frequent cleanings do without it, the
// player's own cleaning (which must show fresh downloads) uses it. Any thread but the
// user-interface thread, which must stay free meanwhile.
void releaseEngineHttpCache();

// The cache monitor on a cache thread that runs until the application object ends, which stops it
// and waits for its thread (startCacheMonitorThread). Call it on the user-interface
// thread once the application object exists.
void startCacheMonitor();

// What the player's cache cleaning reports back; lives on the user-interface thread.
class CacheCleaning : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // The cleaning is done; emitted on the user-interface thread.
    void cacheCleaned();
};

// The manual cleaning's thread procedure: `clean`, then `cleaning` emits cacheCleaned() on the
// user-interface thread while the worker waits until it has been handled. The report goes out in
// every case (nothing when `cleaning` is gone). Returns 0.
int cacheCleanWorker(QPointer<CacheCleaning> cleaning, const std::function<void()>& clean);

// Runs `clean` on a cache thread (startCacheThread) and returns at once; when it is done,
// `cleaning` reports on the user-interface thread as cacheCleanWorker does (nothing when it is
// gone). The application's end stops and joins the thread; no report follows then. Without
// `clean` the worker runs the manual cleaning's work: cleanBrowserCache followed by
// releaseEngineHttpCache.
void startCacheCleanWorker(CacheCleaning* cleaning, std::function<void()> clean = {});
