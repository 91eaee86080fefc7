#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

// The browser's URL cache seen as a list of entries, searched the way the cleaning expects:
// a first search, then one entry after the other, each copied into a buffer the caller sizes from
// the size the cache reports.

// Bit of UrlCacheEntry::type that marks a cookie.
inline constexpr quint32 kCookieCacheEntry = 1u << 20;
// Type of an ordinary (downloaded) entry.
inline constexpr quint32 kNormalCacheEntry = 1u << 0;

struct UrlCacheEntry
{
    // The address the entry was fetched from (for a cookie: "Cookie:<name>@<domain><path>");
    // deletions name the entry by it.
    QString sourceUrl;
    quint32 type = kNormalCacheEntry;
    // Where the entry keeps its data; empty when it has no file of its own.
    QString localFile;
    // Bytes of the response headers kept with the entry.
    quint32 headerInfoSize = 0;
};

// Size in bytes of an entry's record: a fixed part of 80 bytes, the source address and the local
// file name as zero-terminated UTF-16, and the response headers. This is the size a search
// reports when the buffer offered is missing or too small.
quint32 urlCacheRecordSize(const UrlCacheEntry& entry);

// A buffer of `capacity` bytes offered to a search for one entry's record.
class UrlCacheEntryBuffer final
{
public:
    explicit UrlCacheEntryBuffer(quint32 capacity)
        : m_capacity(capacity)
    {}

    quint32 capacity() const { return m_capacity; }
    // The entry copied in by the last successful search.
    const UrlCacheEntry& entry() const { return m_entry; }

    // Copies `entry` in when its record fits; `*size` gets the record's size either way.
    bool fill(const UrlCacheEntry& entry, quint32* size);

private:
    quint32 m_capacity = 0;
    UrlCacheEntry m_entry;
};

// A search started by UrlCacheView::findFirst.
class UrlCacheEnumeration
{
public:
    virtual ~UrlCacheEnumeration() = default;

    // Moves on to the next entry and copies it into `buffer`. When there is a next entry but
    // `buffer` is null or too small, fails without moving on and sets `*size` to the bytes the
    // entry's record needs. At the end it fails and leaves `*size` alone.
    virtual bool findNext(UrlCacheEntryBuffer* buffer, quint32* size) = 0;
};

class UrlCacheView
{
public:
    virtual ~UrlCacheView() = default;

    // Starts a search at the first entry and copies it into `buffer`. Null when the cache is
    // empty (`*size` left alone) or when `buffer` is null or too small (`*size` set to the bytes
    // the first entry's record needs).
    virtual std::unique_ptr<UrlCacheEnumeration> findFirst(UrlCacheEntryBuffer* buffer,
                                                           quint32* size) = 0;

    // Deletes the entry fetched from `sourceUrl`. False when there is none or it cannot go.
    virtual bool deleteEntry(const QString& sourceUrl) = 0;
};

// A view whose searches run over a list of the entries taken when each search starts, so that
// another cleaning deleting entries at the same time never disturbs a search under way.
class ListedUrlCacheView : public UrlCacheView
{
public:
    std::unique_ptr<UrlCacheEnumeration> findFirst(UrlCacheEntryBuffer* buffer,
                                                   quint32* size) override;

protected:
    // The entries as they are now, in search order.
    virtual QList<UrlCacheEntry> entries() = 0;
};
