// Freed heap memory goes back to the system when asked.
#include "platform/memory.h"

#include <QFile>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizedAllocator = true;
#else
constexpr bool kSanitizedAllocator = false;
#endif
#else
constexpr bool kSanitizedAllocator = false;
#endif

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

class TestFreedMemory final : public QObject
{
    Q_OBJECT

private slots:
    void freedHeapIsReturned();
};

void TestFreedMemory::freedHeapIsReturned()
{
    if (kSanitizedAllocator)
        QSKIP("the sanitizer's allocator keeps its own heap");

    // Small blocks come from the heap itself, not from mappings of their own; one block kept
    // above them stops the heap from simply shrinking from its end when they are freed.
    constexpr std::size_t kBlock = 4096;
    constexpr std::size_t kTotal = 96u << 20;
    std::vector<void*> blocks;
    blocks.reserve(kTotal / kBlock);
    for (std::size_t i = 0; i < kTotal / kBlock; ++i) {
        void* block = std::malloc(kBlock);
        QVERIFY(block);
        std::memset(block, 0x5a, kBlock);
        blocks.push_back(block);
    }
    // The last block is the one kept: it comes from the heap's end, above all the others, where a
    // new small block could reuse a free chunk from lower down and pin nothing.
    void* pin = blocks.back();
    blocks.pop_back();
    for (void* block : blocks)
        std::free(block);
    blocks = {};

    const qint64 before = residentBytes();
    QVERIFY(before > qint64(kTotal));
    QVERIFY(Platform::releaseFreedMemory());
    const qint64 after = residentBytes();
    std::free(pin);

    // Most of what was freed has left the process.
    QVERIFY2(before - after > qint64(kTotal) * 3 / 4,
             qPrintable(QStringLiteral("resident %1 MiB before, %2 MiB after")
                            .arg(before >> 20)
                            .arg(after >> 20)));
}

QTEST_GUILESS_MAIN(TestFreedMemory)
#include "tst_freedmemory.moc"
