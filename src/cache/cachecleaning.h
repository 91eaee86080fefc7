#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class UrlCacheView;

// Deletes every entry of `cache` except cookies, one search after the other, writing each search's
// outcome to the debug sink. True when the cache had an entry to look at.
bool deleteUrlCacheEntries(UrlCacheView& cache);

// The size the first entry's record needs, as a search without a buffer reports it; 0 for an
// empty cache. The cache monitor's measured value.
quint32 measureUrlCache(UrlCacheView& cache);

// Finds the temporary internet files folder; nothing when there is none.
using InternetCacheFolderLookup = std::function<std::optional<QString>()>;

// One complete cleaning: the URL cache's entries, then the contents of the temporary internet
// files folder when there is one. Safe on any thread and while another cleaning runs.
void cleanBrowserCache(UrlCacheView& cache, const InternetCacheFolderLookup& internetCacheFolder);
