#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

// A broken property is a finding like any crash: libFuzzer keeps the input that caused it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace Fuzz {

// A file that lives in memory, so each input reaches the file-reading code without disk traffic.
// Readers open it again through its /proc path, as they would any file.
class MemoryFile final
{
public:
    MemoryFile()
        : m_fd(::memfd_create("fuzz-input", 0))
    {
        FUZZ_CHECK(m_fd >= 0);
        m_path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    }
    ~MemoryFile() { ::close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const QString& path() const { return m_path; }

    void set(const uint8_t* data, size_t size)
    {
        FUZZ_CHECK(::ftruncate(m_fd, 0) == 0);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(m_fd, data + done, size - done, off_t(done));
            FUZZ_CHECK(n > 0);
            done += size_t(n);
        }
    }

private:
    int m_fd = -1;
    QString m_path;
};

// A scratch folder below the temporary folder (TMPDIR): `root()` holds nothing but the
// extraction folder `target()`, so anything that appears beside it has escaped.
class ExtractionScratch final
{
public:
    ExtractionScratch()
    {
        FUZZ_CHECK(m_root.isValid());
        m_target = m_root.path() + QStringLiteral("/x");
    }

    const QString& target() const { return m_target; }

    void reset()
    {
        QDir(m_target).removeRecursively();
        FUZZ_CHECK(QDir().mkdir(m_target));
    }

    // Nothing outside the target, and no symbolic link anywhere below the root.
    void checkContained() const
    {
        const QStringList top =
            QDir(m_root.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (top != QStringList{QStringLiteral("x")}) {
            std::fprintf(stderr, "escaped the extraction folder: %s\n", qPrintable(top.join(u' ')));
            std::abort();
        }
        QDirIterator it(m_target,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.isSymLink()) {
                std::fprintf(stderr, "symbolic link made: %s\n", qPrintable(info.filePath()));
                std::abort();
            }
        }
    }

private:
    QTemporaryDir m_root;
    QString m_target;
};

// One stored (uncompressed) member of a hand-made archive.
struct ZipMember
{
    QByteArray name;
    QByteArray data;
    uint32_t externalAttributes = 0x20;
    uint16_t madeBy = 20; // high byte 3: made on Unix, the attributes' high half is a mode
};

namespace detail {

inline void put16(QByteArray& out, uint32_t v)
{
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}

inline void put32(QByteArray& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

} // namespace detail

// A well-formed archive around arbitrary names and data, so the fuzzer's bytes reach the name
// handling instead of stopping at the archive's structure.
inline QByteArray makeStoredZip(const QList<ZipMember>& members)
{
    using detail::put16;
    using detail::put32;
    QByteArray out;
    QByteArray directory;
    for (const ZipMember& m : members) {
        const auto crc = uint32_t(
            ::crc32(0, reinterpret_cast<const Bytef*>(m.data.constData()), uInt(m.data.size())));
        const auto offset = uint32_t(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0); // stored
        put16(out, 0x6000);
        put16(out, 0x5021); // 2020-01-01 12:00
        put32(out, crc);
        put32(out, uint32_t(m.data.size()));
        put32(out, uint32_t(m.data.size()));
        put16(out, uint32_t(m.name.size()));
        put16(out, 0);
        out.append(m.name).append(m.data);

        put32(directory, 0x02014b50);
        put16(directory, m.madeBy);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x6000);
        put16(directory, 0x5021);
        put32(directory, crc);
        put32(directory, uint32_t(m.data.size()));
        put32(directory, uint32_t(m.data.size()));
        put16(directory, uint32_t(m.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, m.externalAttributes);
        put32(directory, offset);
        directory.append(m.name);
    }
    const auto directoryOffset = uint32_t(out.size());
    out.append(directory);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(members.size()));
    put16(out, uint32_t(members.size()));
    put32(out, uint32_t(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

} // namespace Fuzz
