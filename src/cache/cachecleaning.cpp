#include "cache/cachecleaning.h"

#include "cache/deletefolder.h"
#include "cache/logcategory.h"
#include "cache/urlcache.h"

#include <memory>

namespace {

// The sizes are written as the signed numbers the log has always shown.
QString number(quint32 size)
{
    // Sizes above 2147483647 come out negative: 4294967295 is logged as -1.
    return QString::number(static_cast<qint32>(size));
}

} // namespace

bool deleteUrlCacheEntries(UrlCacheView& cache)
{
    // Without a buffer the first search only reports the size its entry needs, and fails.
    quint32 size = 0;
    if (cache.findFirst(nullptr, &size)) {
        qCDebug(lcCache).noquote()
            << QStringLiteral("*******第一次查找缓存:缓存大小为:%1。************")
                   .arg(number(size));
    } else {
        qCDebug(lcCache).noquote()
            << QStringLiteral("*******第一次查找缓存:未找到缓存。************");
    }

    auto buffer = std::make_unique<UrlCacheEntryBuffer>(size);
    const std::unique_ptr<UrlCacheEnumeration> search = cache.findFirst(buffer.get(), &size);
    if (!search) {
        qCDebug(lcCache).noquote()
            << QStringLiteral("*******第二次查找缓存:未找到缓存。************");
        return false;
    }
    qCDebug(lcCache).noquote()
        << QStringLiteral("*******第二次查找缓存:缓存大小为:%1。************").arg(number(size));

    for (;;) {
        const UrlCacheEntry& entry = buffer->entry();
        if (!(entry.type & kCookieCacheEntry))
            cache.deleteEntry(entry.sourceUrl);

        size = 0;
        search->findNext(nullptr, &size);
        buffer = std::make_unique<UrlCacheEntryBuffer>(size);
        if (!search->findNext(buffer.get(), &size))
            break;
    }
    return true;
}

quint32 measureUrlCache(UrlCacheView& cache)
{
    quint32 size = 0;
    cache.findFirst(nullptr, &size);
    return size;
}

void cleanBrowserCache(UrlCacheView& cache, const InternetCacheFolderLookup& internetCacheFolder)
{
    deleteUrlCacheEntries(cache);

    const std::optional<QString> found =
        internetCacheFolder ? internetCacheFolder() : std::optional<QString>();
    if (!found)
        return;
    const QString& folder = *found;
    qCDebug(lcCache).noquote() << QStringLiteral("临时文件夹路径为:%1").arg(folder);
    deleteFolderContents(folder);
}
