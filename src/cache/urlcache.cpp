/*
 * Searches run over a list of entries taken once in findFirst, which copies out the first entry
 * and returns a ListEnumeration for the rest. Both steps go through UrlCacheEntryBuffer::fill, so
 * a caller can learn the size, offer a larger buffer and ask again.
 */
#include "cache/urlcache.h"

#include <limits>

namespace {

constexpr quint64 kRecordFixedPart = 80;

quint64 utf16Bytes(const QString& text)
{
    return (quint64(text.size()) + 1) * 2;
}

class ListEnumeration final : public UrlCacheEnumeration
{
public:
    explicit ListEnumeration(QList<UrlCacheEntry> entries)
        : m_entries(std::move(entries))
    {}

    bool findNext(UrlCacheEntryBuffer* buffer, quint32* size) override
    {
        const qsizetype next = m_current + 1;
        if (next >= m_entries.size())
            return false;
        if (!buffer) {
            *size = urlCacheRecordSize(m_entries.at(next));
            return false;
        }
        if (!buffer->fill(m_entries.at(next), size))
            return false;
        // Moved only after the copy succeeded, so a retry with a larger buffer gets the same
        // entry.
        m_current = next;
        return true;
    }

private:
    QList<UrlCacheEntry> m_entries;
    // Starts at 0 because findFirst has already delivered that entry.
    qsizetype m_current = 0;
};

} // namespace

quint32 urlCacheRecordSize(const UrlCacheEntry& entry)
{
    // A 20-character address, no local file and 100 header bytes give 80 + 42 + 2 + 100 = 224. The
    // sum is 64-bit and capped below, as a wrapped size would let too small a buffer pass.
    const quint64 bytes = kRecordFixedPart + utf16Bytes(entry.sourceUrl) +
                          utf16Bytes(entry.localFile) + entry.headerInfoSize;
    return quint32(std::min<quint64>(bytes, std::numeric_limits<quint32>::max()));
}

bool UrlCacheEntryBuffer::fill(const UrlCacheEntry& entry, quint32* size)
{
    *size = urlCacheRecordSize(entry);
    if (*size > m_capacity)
        return false;
    m_entry = entry;
    return true;
}

std::unique_ptr<UrlCacheEnumeration> ListedUrlCacheView::findFirst(UrlCacheEntryBuffer* buffer,
                                                                   quint32* size)
{
    QList<UrlCacheEntry> all = entries();
    if (all.isEmpty())
        return nullptr;
    if (!buffer) {
        *size = urlCacheRecordSize(all.first());
        return nullptr;
    }
    if (!buffer->fill(all.first(), size))
        return nullptr;
    return std::make_unique<ListEnumeration>(std::move(all));
}
