#include "cache/cachecleaning.h"
#include "cache/urlcache.h"
#include "platform/debugsink.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

UrlCacheEntry normal(const QString& url)
{
    UrlCacheEntry e;
    e.sourceUrl = url;
    e.localFile =
        QStringLiteral("/cache/") + QString::number(qHash(url), 16) + QStringLiteral("_0");
    e.headerInfoSize = 200;
    return e;
}

UrlCacheEntry cookie(const QString& name)
{
    UrlCacheEntry e;
    e.sourceUrl = QStringLiteral("Cookie:%1@portal.example/").arg(name);
    // Other bits beside the cookie bit must not hide it.
    e.type = kCookieCacheEntry | kNormalCacheEntry;
    return e;
}

// The test implementation of the URL cache: a list that deletions shrink, and a record of every
// search and deletion in the order they came. Safe for several cleanings at once.
class ListCache final : public ListedUrlCacheView
{
public:
    explicit ListCache(QList<UrlCacheEntry> entries)
        : m_entries(std::move(entries))
    {}

    std::unique_ptr<UrlCacheEnumeration> findFirst(UrlCacheEntryBuffer* buffer,
                                                   quint32* size) override
    {
        record(buffer ? QStringLiteral("first %1").arg(buffer->capacity())
                      : QStringLiteral("first null"));
        auto inner = ListedUrlCacheView::findFirst(buffer, size);
        if (!inner)
            return nullptr;
        return std::make_unique<Recording>(this, std::move(inner));
    }

    bool deleteEntry(const QString& sourceUrl) override
    {
        QMutexLocker lock(&m_mutex);
        m_calls << QStringLiteral("delete ") + sourceUrl;
        return m_entries.removeIf(
                   [&](const UrlCacheEntry& e) { return e.sourceUrl == sourceUrl; }) > 0;
    }

    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QStringList urls() const
    {
        QMutexLocker lock(&m_mutex);
        QStringList out;
        for (const UrlCacheEntry& e : m_entries)
            out << e.sourceUrl;
        return out;
    }

protected:
    QList<UrlCacheEntry> entries() override
    {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }

private:
    class Recording final : public UrlCacheEnumeration
    {
    public:
        Recording(ListCache* cache, std::unique_ptr<UrlCacheEnumeration> inner)
            : m_cache(cache)
            , m_inner(std::move(inner))
        {}
        bool findNext(UrlCacheEntryBuffer* buffer, quint32* size) override
        {
            m_cache->record(buffer ? QStringLiteral("next %1").arg(buffer->capacity())
                                   : QStringLiteral("next null"));
            return m_inner->findNext(buffer, size);
        }

    private:
        ListCache* m_cache;
        std::unique_ptr<UrlCacheEnumeration> m_inner;
    };

    void record(const QString& call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }

    mutable QMutex m_mutex;
    QList<UrlCacheEntry> m_entries;
    QStringList m_calls;
};

const QString kFirstNone = QStringLiteral("*******第一次查找缓存:未找到缓存。************\r\n");
const QString kSecondNone = QStringLiteral("*******第二次查找缓存:未找到缓存。************\r\n");
QString secondFound(quint32 size)
{
    return QStringLiteral("*******第二次查找缓存:缓存大小为:%1。************\r\n").arg(size);
}

} // namespace

class TestUrlCache final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void deletesAllButCookies_data();
    void deletesAllButCookies();
    void searchesAsked();
    void recordSizes();
    void twoCleaningsAtOnce();
    void cleanBrowserCache_data();
    void cleanBrowserCache();

private:
    QStringList m_lines;
    QMutex m_mutex;
};

void TestUrlCache::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("corvalin.debug=true"));
    Platform::setDebugObserver([this](const QString& line) {
        QMutexLocker lock(&m_mutex);
        m_lines << line;
    });
}

void TestUrlCache::init()
{
    m_lines.clear();
}

void TestUrlCache::deletesAllButCookies_data()
{
    QTest::addColumn<QList<UrlCacheEntry>>("entries");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("empty") << QList<UrlCacheEntry>() << QStringList();
    QTest::newRow("one entry") << QList<UrlCacheEntry>{normal(QStringLiteral("http://a/x.js"))}
                               << QStringList();
    QTest::newRow("cookies only") << QList<UrlCacheEntry>{cookie(QStringLiteral("A")),
                                                          cookie(QStringLiteral("B"))}
                                  << QStringList{QStringLiteral("Cookie:A@portal.example/"),
                                                 QStringLiteral("Cookie:B@portal.example/")};
    QTest::newRow("mixed, cookie first")
        << QList<UrlCacheEntry>{cookie(QStringLiteral("CVSESSID")),
                                normal(QStringLiteral("http://a/game.js")),
                                normal(QStringLiteral("http://a/a-much-longer-address/game.css")),
                                cookie(QStringLiteral("lang")), normal(QStringLiteral("http://a/"))}
        << QStringList{QStringLiteral("Cookie:CVSESSID@portal.example/"),
                       QStringLiteral("Cookie:lang@portal.example/")};
}

void TestUrlCache::deletesAllButCookies()
{
    QFETCH(QList<UrlCacheEntry>, entries);
    QFETCH(QStringList, left);

    ListCache cache(entries);
    const bool found = deleteUrlCacheEntries(cache);
    QCOMPARE(found, !entries.isEmpty());
    QCOMPARE(cache.urls(), left);

    // A search without a buffer fails even when there are entries: the first line is always the
    // "not found" one; the second tells the first entry's size, or that there is none.
    QStringList expected{kFirstNone};
    expected << (entries.isEmpty() ? kSecondNone
                                   : secondFound(urlCacheRecordSize(entries.first())));
    QCOMPARE(m_lines, expected);
}

void TestUrlCache::searchesAsked()
{
    // Entries of different sizes: each buffer is sized from the search just before it, so a
    // buffer kept from a smaller entry would fail here.
    const UrlCacheEntry small = normal(QStringLiteral("http://a/s"));
    const UrlCacheEntry large = normal(QStringLiteral("http://a/") + QString(300, u'l'));
    const UrlCacheEntry jar = cookie(QStringLiteral("CVSESSID"));
    ListCache cache({small, large, jar});
    QVERIFY(deleteUrlCacheEntries(cache));

    const QStringList calls = cache.calls();
    QCOMPARE(calls,
             (QStringList{QStringLiteral("first null"),
                          QStringLiteral("first %1").arg(urlCacheRecordSize(small)),
                          QStringLiteral("delete http://a/s"), QStringLiteral("next null"),
                          QStringLiteral("next %1").arg(urlCacheRecordSize(large)),
                          QStringLiteral("delete ") + large.sourceUrl, QStringLiteral("next null"),
                          QStringLiteral("next %1").arg(urlCacheRecordSize(jar)),
                          QStringLiteral("next null"), QStringLiteral("next 0")}));
    QCOMPARE(cache.urls(), QStringList{jar.sourceUrl});
    QCOMPARE(measureUrlCache(cache), urlCacheRecordSize(jar));

    ListCache empty({});
    QCOMPARE(measureUrlCache(empty), 0u);
}

void TestUrlCache::recordSizes()
{
    // The sizes a search reports grow with the address, the local file name and the headers,
    // and they decide the monitor's measurement against 500.
    UrlCacheEntry e;
    e.sourceUrl = QStringLiteral("http://127.0.0.1:47800/static/game.js"); // 37 characters
    e.localFile = QStringLiteral("/c/0957a89660c3a99d_0");                 // 21 characters
    e.headerInfoSize = 180;
    QCOMPARE(urlCacheRecordSize(e), 80u + 76u + 44u + 180u);

    UrlCacheEntryBuffer tooSmall(urlCacheRecordSize(e) - 1);
    quint32 size = 0;
    QVERIFY(!tooSmall.fill(e, &size));
    QCOMPARE(size, urlCacheRecordSize(e));
    QVERIFY(tooSmall.entry().sourceUrl.isEmpty());
    UrlCacheEntryBuffer exact(urlCacheRecordSize(e));
    QVERIFY(exact.fill(e, &size));
    QCOMPARE(exact.entry().sourceUrl, e.sourceUrl);
}

void TestUrlCache::twoCleaningsAtOnce()
{
    QList<UrlCacheEntry> entries;
    for (int i = 0; i < 2000; ++i) {
        entries << normal(QStringLiteral("http://a/%1").arg(i));
        if (i % 100 == 0)
            entries << cookie(QStringLiteral("c%1").arg(i));
    }
    ListCache cache(entries);
    std::thread other([&cache] { deleteUrlCacheEntries(cache); });
    deleteUrlCacheEntries(cache);
    other.join();

    QStringList cookies;
    for (int i = 0; i < 2000; i += 100)
        cookies << QStringLiteral("Cookie:c%1@portal.example/").arg(i);
    QCOMPARE(cache.urls(), cookies);
}

void TestUrlCache::cleanBrowserCache_data()
{
    QTest::addColumn<bool>("folderFound");
    QTest::newRow("folder found") << true;
    QTest::newRow("no folder") << false;
}

void TestUrlCache::cleanBrowserCache()
{
    QFETCH(bool, folderFound);

    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("Temporary Internet Files"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Content.IE5")));
    for (const QString& name :
         {QStringLiteral("desktop.ini"), QStringLiteral("Content.IE5/a.js")}) {
        QFile f(folder + u'/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const UrlCacheEntry asset = normal(QStringLiteral("http://a/game.js"));
    ListCache cache({asset, cookie(QStringLiteral("CVSESSID"))});

    ::cleanBrowserCache(cache, [&] { return folderFound ? std::optional(folder) : std::nullopt; });

    QStringList expected{kFirstNone, secondFound(urlCacheRecordSize(asset))};
    if (folderFound) {
        expected << QStringLiteral("临时文件夹路径为:%1\r\n").arg(folder)
                 << QStringLiteral("开始清理%1文件夹\r\n").arg(folder)
                 << QStringLiteral("开始清理%1/Content.IE5文件夹\r\n").arg(folder)
                 << QStringLiteral("开始清理a.js文件夹\r\n");
    }
    QCOMPARE(m_lines, expected);
    QCOMPARE(cache.urls(), QStringList{QStringLiteral("Cookie:CVSESSID@portal.example/")});
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             folderFound
                 ? QStringList{QStringLiteral("desktop.ini")}
                 : (QStringList{QStringLiteral("Content.IE5"), QStringLiteral("desktop.ini")}));
}

QTEST_GUILESS_MAIN(TestUrlCache)
#include "tst_urlcache.moc"
