#include "cache/cachecleaning.h"
#include "cache/cachethreads.h"
#include "platform/debugsink.h"
#include "support/browsertest.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "web/browsercache.h"
#include "web/webprofile.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>

#include <atomic>

namespace {

// Stands in for the main window: counts the cleanings reported and notes the thread they arrive on.
class CleaningSink final : public CacheCleaning
{
public:
    CleaningSink()
    {
        connect(this, &CacheCleaning::cacheCleaned, this, [this] {
            ++reports;
            onUiThread = QThread::currentThread() == qApp->thread();
        });
    }
    int reports = 0;
    bool onUiThread = false;
};

QStringList addresses(UrlCacheView& cache, QList<quint32>* types = nullptr)
{
    QStringList out;
    UrlCacheEntryBuffer buffer(1 << 20);
    quint32 size = 0;
    auto search = cache.findFirst(&buffer, &size);
    while (search) {
        out << buffer.entry().sourceUrl;
        if (types)
            *types << buffer.entry().type;
        if (!search->findNext(&buffer, &size))
            break;
    }
    return out;
}

} // namespace

class TestBrowserCache final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void manualCleaningAgainstThePortal();
    void workerOnTheUiThread();
    void missingCacheFolder();
    void monitorMeasuresTheProfile();

private:
    bool loadAndWait(const QUrl& url);
    bool loadAndWait(const QWebEngineHttpRequest& request);
    qint64 assetRequests() const
    {
        return m_portal.requestCount(QStringLiteral("/static/game.js"));
    }
    // The cleanings' lines, without the monitor's.
    QStringList lines()
    {
        QMutexLocker lock(&m_mutex);
        QStringList out = m_lines;
        out.removeIf([](const QString& l) { return l.contains(QLatin1String("memory:")); });
        return out;
    }
    QStringList monitorLines()
    {
        QMutexLocker lock(&m_mutex);
        return m_lines.filter(QStringLiteral("memory:"));
    }

    PortalProcess m_portal;
    std::unique_ptr<QWebEnginePage> m_page;
    QString m_gameUrl;
    QStringList m_lines;
    QMutex m_mutex;
};

void TestBrowserCache::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("corvalin.debug=true"));
    Platform::setDebugObserver([this](const QString& line) {
        QMutexLocker lock(&m_mutex);
        m_lines << line;
    });
    QVERIFY(m_portal.start());
    // As the launcher does, before anything is loaded: the cache is still empty then.
    startCacheMonitor();
    m_page = std::make_unique<QWebEnginePage>(clientWebProfile());

    // The demo account logs in through the portal's form; the server list then gives the game
    // page's address.
    QVERIFY(loadAndWait(QWebEngineHttpRequest::postRequest(
        QUrl(m_portal.url(QStringLiteral("/pc/login.phtml"))),
        {{QStringLiteral("username"), QStringLiteral("player")},
         {QStringLiteral("password"), QStringLiteral("corvalin")}})));
    m_gameUrl = runScript(m_page.get(), QStringLiteral("document.getElementById('server-1').href"))
                    .toString();
    QVERIFY(m_gameUrl.contains(QStringLiteral("play_gamecode")));
}

void TestBrowserCache::init()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

void TestBrowserCache::cleanupTestCase()
{
    Platform::setDebugObserver({});
    m_page.reset();
}

bool TestBrowserCache::loadAndWait(const QUrl& url)
{
    return loadAndWait(QWebEngineHttpRequest(url));
}

bool TestBrowserCache::loadAndWait(const QWebEngineHttpRequest& request)
{
    QSignalSpy loaded(m_page.get(), &QWebEnginePage::loadFinished);
    m_page->load(request);
    return loaded.wait(30000) && loaded.first().first().toBool();
}

void TestBrowserCache::manualCleaningAgainstThePortal()
{
    const QString help = m_portal.url(QStringLiteral("/play/help"));
    QVERIFY(loadAndWait(QUrl(m_gameUrl)));
    QTRY_VERIFY_WITH_TIMEOUT(assetRequests() >= 1, 10000);

    // Cached: the next visit of the game page asks the portal for the page, not for its script.
    const qint64 fetched = assetRequests();
    QVERIFY(loadAndWait(QUrl(help)));
    QVERIFY(loadAndWait(QUrl(m_gameUrl)));
    QCOMPARE(assetRequests(), fetched);

    // The profile's URL cache: the game page's files, then the session cookie as a cookie entry.
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            EngineUrlCache cache;
            return addresses(cache).contains(QStringLiteral("Cookie:CVSESSID@127.0.0.1/"));
        }(),
        10000);
    EngineUrlCache before;
    QList<quint32> types;
    const QStringList listed = addresses(before, &types);
    const QString asset = m_portal.url(QStringLiteral("/static/game.js"));
    QVERIFY2(listed.contains(asset), qPrintable(listed.join(u'\n')));
    QVERIFY(listed.contains(m_gameUrl));
    QCOMPARE(types.at(listed.indexOf(QStringLiteral("Cookie:CVSESSID@127.0.0.1/"))),
             kCookieCacheEntry);
    QCOMPARE(types.at(listed.indexOf(asset)), kNormalCacheEntry);
    const quint32 firstSize = measureUrlCache(before);
    QVERIFY(firstSize > 80);

    // The manual cleaning's worker runs on its own thread and reports back on the UI thread.
    CleaningSink window;
    startCacheCleanWorker(&window);
    QTRY_COMPARE_WITH_TIMEOUT(window.reports, 1, 30000);
    QVERIFY(window.onUiThread);

    const QString folder = clientWebProfileFolder() + QStringLiteral("/cache");
    const QStringList log = lines();
    QCOMPARE(log.value(0), QStringLiteral("*******第一次查找缓存:未找到缓存。************\r\n"));
    QCOMPARE(
        log.value(1),
        QStringLiteral("*******第二次查找缓存:缓存大小为:%1。************\r\n").arg(firstSize));
    QVERIFY(log.contains(QStringLiteral("临时文件夹路径为:%1\r\n").arg(folder)));
    QVERIFY(log.contains(QStringLiteral("开始清理%1文件夹\r\n").arg(folder)));

    // Only the cookie is left.
    EngineUrlCache after;
    QCOMPARE(addresses(after), QStringList{QStringLiteral("Cookie:CVSESSID@127.0.0.1/")});

    // The engine lets go of its copies shortly after the worker is done: the script is fetched
    // again, and the portal still knows the player.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            return loadAndWait(QUrl(help)) && loadAndWait(QUrl(m_gameUrl)) &&
                   assetRequests() > fetched;
        }(),
        30000);
    QCOMPARE(runScript(m_page.get(), QStringLiteral("document.getElementById('player-name')"
                                                    ".textContent"))
                 .toString(),
             QStringLiteral("player"));

    // And it is cached once more.
    const qint64 refetched = assetRequests();
    QVERIFY(loadAndWait(QUrl(help)));
    QVERIFY(loadAndWait(QUrl(m_gameUrl)));
    QCOMPARE(assetRequests(), refetched);
}

void TestBrowserCache::workerOnTheUiThread()
{
    // Called on the UI thread itself, the worker hands nothing over and cannot wait on itself.
    CleaningSink window;
    bool cleaned = false;
    QCOMPARE(cacheCleanWorker(&window, [&] { cleaned = true; }), 0);
    QVERIFY(cleaned);
    QCOMPARE(window.reports, 1);

    // A window gone before the worker ends gets nothing, and nothing breaks.
    QSemaphore release;
    auto gone = std::make_unique<CleaningSink>();
    const int running = runningCacheThreads();
    startCacheCleanWorker(gone.get(), [&] { release.acquire(); });
    QCOMPARE(runningCacheThreads(), running + 1);
    gone.reset();
    release.release();
    // Done and reported back.
    QTRY_COMPARE_WITH_TIMEOUT(runningCacheThreads(), running, 10000);
}

void TestBrowserCache::missingCacheFolder()
{
    const QString folder = clientWebProfileFolder() + QStringLiteral("/cache");
    const QString aside = clientWebProfileFolder() + QStringLiteral("/cache-aside");
    QVERIFY(QDir().rename(folder, aside));
    QCOMPARE(internetCacheFolder(), std::nullopt);

    CleaningSink window;
    startCacheCleanWorker(&window, [] { cleanBrowserCache(); });
    QTRY_COMPARE_WITH_TIMEOUT(window.reports, 1, 30000);
    for (const QString& line : lines())
        QVERIFY2(!line.startsWith(QStringLiteral("临时文件夹路径为")), qPrintable(line));

    // A link in its place is not taken for the folder either.
    QVERIFY(QFile::link(aside, folder));
    QCOMPARE(internetCacheFolder(), std::nullopt);
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().rename(aside, folder));
    QCOMPARE(internetCacheFolder(), std::optional(folder));
}

void TestBrowserCache::monitorMeasuresTheProfile()
{
    // Started on an empty cache, the monitor measured 0: every period the same line and never a
    // cleaning, however full the cache has become since.
    QVERIFY(loadAndWait(QUrl(m_gameUrl)));
    EngineUrlCache cache;
    QTRY_VERIFY_WITH_TIMEOUT(measureUrlCache(cache) > 0, 10000);
    const int seen = monitorLines().size();
    QTRY_VERIFY_WITH_TIMEOUT(monitorLines().size() >= seen + 2, 30000);
    for (const QString& line : monitorLines())
        QCOMPARE(line, QStringLiteral("***************memory:0。************\r\n"));
    QCOMPARE(lines(), QStringList());
    QVERIFY(measureUrlCache(cache) > 0);
}

CORVALIN_BROWSER_TEST_MAIN(TestBrowserCache)
#include "tst_browsercache.moc"
