#include "update/fileversion.h"

#include "update/versionrecord.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>
#include <optional>

namespace {

// Bounds on what is read into memory: far above any real executable's needs, low enough that a
// hostile header cannot make us allocate much.
constexpr quint64 kMaxSectionTable = 4u << 20;
constexpr quint64 kMaxNameTable = 4u << 20;
constexpr quint64 kMaxRecord = 1u << 20;

constexpr quint32 kShtNobits = 8;
constexpr quint16 kShnXindex = 0xffff;

struct Section
{
    quint32 name = 0;
    quint32 type = 0;
    quint64 offset = 0;
    quint64 size = 0;
    quint32 link = 0;
};

class ElfFile final
{
public:
    explicit ElfFile(QFile& file)
        : m_file(file)
        , m_size(static_cast<quint64>(file.size()))
    {}

    // The contents of the section called `wanted`; nullopt when the file is not a well-formed
    // ELF file or has no such section.
    std::optional<QByteArray> section(const char* wanted, quint64 maxSize);

private:
    std::optional<QByteArray> read(quint64 offset, quint64 length);
    quint16 u16(const uchar* p) const
    {
        return m_bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    }
    quint32 u32(const uchar* p) const
    {
        return m_bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }
    quint64 u64(const uchar* p) const
    {
        return m_bigEndian ? qFromBigEndian<quint64>(p) : qFromLittleEndian<quint64>(p);
    }
    Section sectionAt(const uchar* p) const;
    std::optional<QByteArray> contents(const Section& s, quint64 maxSize);

    QFile& m_file;
    quint64 m_size = 0;
    bool m_is64 = false;
    bool m_bigEndian = false;
};

std::optional<QByteArray> ElfFile::read(quint64 offset, quint64 length)
{
    if (offset > m_size || length > m_size - offset)
        return std::nullopt;
    if (!m_file.seek(static_cast<qint64>(offset)))
        return std::nullopt;
    QByteArray bytes = m_file.read(static_cast<qint64>(length));
    if (static_cast<quint64>(bytes.size()) != length)
        return std::nullopt;
    return bytes;
}

Section ElfFile::sectionAt(const uchar* p) const
{
    Section s;
    s.name = u32(p);
    s.type = u32(p + 4);
    if (m_is64) {
        s.offset = u64(p + 24);
        s.size = u64(p + 32);
        s.link = u32(p + 40);
    } else {
        s.offset = u32(p + 16);
        s.size = u32(p + 20);
        s.link = u32(p + 24);
    }
    return s;
}

std::optional<QByteArray> ElfFile::contents(const Section& s, quint64 maxSize)
{
    if (s.type == kShtNobits || s.size > maxSize)
        return std::nullopt;
    return read(s.offset, s.size);
}

std::optional<QByteArray> ElfFile::section(const char* wanted, quint64 maxSize)
{
    const auto ident = read(0, 16);
    if (!ident || std::memcmp(ident->constData(),
                              "\x7f"
                              "ELF",
                              4) != 0)
        return std::nullopt;
    const char elfClass = ident->at(4);
    const char elfData = ident->at(5);
    if ((elfClass != 1 && elfClass != 2) || (elfData != 1 && elfData != 2))
        return std::nullopt;
    m_is64 = elfClass == 2;
    m_bigEndian = elfData == 2;

    const auto header = read(0, m_is64 ? 64 : 52);
    if (!header)
        return std::nullopt;
    const auto* h = reinterpret_cast<const uchar*>(header->constData());
    const quint64 tableOffset = m_is64 ? u64(h + 0x28) : u32(h + 0x20);
    const quint64 entrySize = u16(h + (m_is64 ? 0x3a : 0x2e));
    quint64 count = u16(h + (m_is64 ? 0x3c : 0x30));
    quint32 namesIndex = u16(h + (m_is64 ? 0x3e : 0x32));
    if (tableOffset == 0 || entrySize < (m_is64 ? 64u : 40u))
        return std::nullopt;

    // Section 0 carries the real count and name-table index when they do not fit the header.
    const auto first = read(tableOffset, entrySize);
    if (!first)
        return std::nullopt;
    const Section zero = sectionAt(reinterpret_cast<const uchar*>(first->constData()));
    if (count == 0)
        count = zero.size;
    if (namesIndex == kShnXindex)
        namesIndex = zero.link;
    if (count == 0 || count > kMaxSectionTable / entrySize || namesIndex >= count)
        return std::nullopt;

    const auto table = read(tableOffset, count * entrySize);
    if (!table)
        return std::nullopt;
    const auto* t = reinterpret_cast<const uchar*>(table->constData());
    const auto names = contents(sectionAt(t + namesIndex * entrySize), kMaxNameTable);
    if (!names)
        return std::nullopt;

    const qsizetype wantedLength = qsizetype(std::strlen(wanted));
    for (quint64 i = 0; i < count; ++i) {
        const Section s = sectionAt(t + i * entrySize);
        // The name must be the wanted bytes followed by its terminator, all inside the table.
        if (s.name >= static_cast<quint64>(names->size()) ||
            names->size() - qsizetype(s.name) < wantedLength + 1)
            continue;
        const char* name = names->constData() + s.name;
        if (std::memcmp(name, wanted, size_t(wantedLength)) == 0 && name[wantedLength] == '\0')
            return contents(s, maxSize);
    }
    return std::nullopt;
}

Platform::Result<QList<VersionRecord::Translation>> readRecord(QFile& file)
{
    ElfFile elf(file);
    const auto record = elf.section(VersionRecord::kSectionName, kMaxRecord);
    if (!record)
        return Platform::Error<>{0, QStringLiteral("no version record in ") + file.fileName()};
    return VersionRecord::decode(*record);
}

} // namespace

QString fileVersionText(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    const QString none = QString::fromUtf16(kNoVersionText);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return none;
    const auto translations = readRecord(file);
    if (!translations)
        return none;
    QString text;
    for (const VersionRecord::Translation& t : *translations)
        text += t.fileVersion;
    return text;
}

bool hasVersionRecord(QFile& file)
{
    return readRecord(file).ok();
}
