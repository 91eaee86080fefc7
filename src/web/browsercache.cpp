#include "web/browsercache.h"

#include "cache/cachecleaning.h"
#include "cache/cachemonitor.h"
#include "cache/cachethreads.h"
#include "cache/diskcacheentries.h"
#include "web/cookiejournal.h"
#include "web/webprofile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QNetworkCookie>
#include <QThread>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <sys/stat.h>

// The profile's cookies, kept up to date from the cookie store's signals on the user-interface
// thread and read from any thread.
struct CookieEntries
{
    QMutex mutex;
    QList<QNetworkCookie> cookies;
};

namespace {

bool sameCookie(const QNetworkCookie& a, const QNetworkCookie& b)
{
    return a.name() == b.name() && a.domain() == b.domain() && a.path() == b.path();
}

QMutex g_mirrorMutex;
std::weak_ptr<CookieEntries> g_mirror;

std::shared_ptr<CookieEntries> existingMirror()
{
    QMutexLocker lock(&g_mirrorMutex);
    return g_mirror.lock();
}

// User-interface thread only.
std::shared_ptr<CookieEntries> cookieMirror()
{
    if (auto existing = existingMirror())
        return existing;

    QWebEngineProfile* profile = clientWebProfile();
    if (!profile)
        return nullptr;
    auto mirror = std::make_shared<CookieEntries>();
    // The store reports changes only; what it keeps from earlier runs the journal has read.
    if (const CookieJournal* journal = CookieJournal::of(profile))
        mirror->cookies = journal->cookies();
    // The connections hold the mirror as long as the profile's cookie store lives.
    QWebEngineCookieStore* store = profile->cookieStore();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store,
                     [mirror](const QNetworkCookie& cookie) {
                         QMutexLocker lock(&mirror->mutex);
                         mirror->cookies.removeIf(
                             [&](const QNetworkCookie& c) { return sameCookie(c, cookie); });
                         mirror->cookies.append(cookie);
                     });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, store,
                     [mirror](const QNetworkCookie& cookie) {
                         QMutexLocker lock(&mirror->mutex);
                         mirror->cookies.removeIf(
                             [&](const QNetworkCookie& c) { return sameCookie(c, cookie); });
                     });
    QMutexLocker lock(&g_mirrorMutex);
    g_mirror = mirror;
    return mirror;
}

// Once the mirror exists, any thread reads it without waiting for the user-interface thread.
std::shared_ptr<CookieEntries> profileCookies()
{
    std::shared_ptr<CookieEntries> mirror = existingMirror();
    if (!mirror)
        runOnUiThread([&mirror] { mirror = cookieMirror(); });
    return mirror;
}

constexpr qint64 kEngineClearWaitMs = 3000;

QString profileCacheFolder()
{
    return clientWebProfileFolder() + QStringLiteral("/cache");
}

} // namespace

EngineUrlCache::EngineUrlCache()
    : m_folder(profileCacheFolder())
    , m_cookies(profileCookies())
{}

EngineUrlCache::EngineUrlCache(QString folder)
    : m_folder(std::move(folder))
{}

QList<UrlCacheEntry> EngineUrlCache::entries()
{
    QList<UrlCacheEntry> list;
    m_files.clear();
    for (const DiskCacheEntry& disk : readDiskCacheEntries(m_folder)) {
        UrlCacheEntry entry;
        entry.sourceUrl = disk.address;
        entry.localFile = disk.file;
        entry.headerInfoSize = disk.headerSize;
        list << entry;
        m_files.insert(disk.address, disk.file);
    }
    if (m_cookies) {
        QMutexLocker lock(&m_cookies->mutex);
        for (const QNetworkCookie& cookie : std::as_const(m_cookies->cookies)) {
            UrlCacheEntry entry;
            entry.sourceUrl =
                QStringLiteral("Cookie:%1@%2%3")
                    .arg(QString::fromUtf8(cookie.name()), cookie.domain(),
                         cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path());
            entry.type = kCookieCacheEntry;
            list << entry;
        }
    }
    return list;
}

bool EngineUrlCache::deleteEntry(const QString& sourceUrl)
{
    bool removed = false;
    for (const QString& file : m_files.values(sourceUrl))
        removed |= removeDiskCacheEntry(m_folder, file);
    m_files.remove(sourceUrl);
    return removed;
}

std::optional<QString> internetCacheFolder()
{
    const QString folder = profileCacheFolder();
    struct stat st;
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return folder;
}

bool deleteUrlCacheEntries()
{
    EngineUrlCache cache;
    return deleteUrlCacheEntries(cache);
}

void cleanBrowserCache()
{
    EngineUrlCache cache;
    cleanBrowserCache(cache, internetCacheFolder);
}

void releaseEngineHttpCache()
{
    // The engine clears on its own threads, then restarts its network layer; a navigation started
    // in between never finishes. It tells nobody when it is done, but its last act is writing
    // its cache index anew, which the cleaning has just removed: wait for that, a while at most.
    const QString index =
        profileCacheFolder() + QStringLiteral("/Cache/Cache_Data/index-dir/the-real-index");
    const bool indexWasThere = QFile::exists(index);
    bool requested = false;
    runOnUiThread([&requested] {
        if (QWebEngineProfile* profile = clientWebProfile()) {
            profile->clearHttpCache();
            requested = true;
        }
    });
    // On the user-interface thread the engine could not finish while we wait.
    if (!requested || indexWasThere || QThread::currentThread() == qApp->thread())
        return;
    // The engine gives no signal for it, and the index's folders are made anew too, so nothing
    // can watch for it before it is there: looked for every 20 ms, in a wait that the
    // application's end cuts short.
    const std::stop_token stop = cacheThreadStopToken();
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(index) && waited.elapsed() < kEngineClearWaitMs) {
        if (!waitUnlessStopped(stop, std::chrono::milliseconds(20)))
            return;
    }
}

void startCacheMonitor()
{
    // The cookie mirror must listen before the first page loads, as the engine reports each change
    // once. With the mirror in place the monitor's work never waits for the user-interface
    // thread, so that thread can stop and join it at the end.
    profileCookies();
    CacheMonitorHooks hooks;
    hooks.measure = [] {
        EngineUrlCache cache;
        return measureUrlCache(cache);
    };
    hooks.clean = [] {
        cleanBrowserCache();
    };
    startCacheMonitorThread(std::move(hooks));
}

int cacheCleanWorker(QPointer<CacheCleaning> cleaning, const std::function<void()>& clean)
{
    if (clean)
        clean();
    runOnUiThread([&cleaning] {
        if (cleaning)
            emit cleaning->cacheCleaned();
    });
    return 0;
}

void startCacheCleanWorker(CacheCleaning* cleaning, std::function<void()> clean)
{
    if (!clean) {
        clean = [] {
            cleanBrowserCache();
            releaseEngineHttpCache();
        };
    }
    // The report goes out on the user-interface thread once the work is done; the application's
    // end stops and joins the thread instead.
    startCacheThread(
        [clean = std::move(clean)](std::stop_token) { clean(); },
        [cleaning = QPointer<CacheCleaning>(cleaning)] { cacheCleanWorker(cleaning, {}); });
}
