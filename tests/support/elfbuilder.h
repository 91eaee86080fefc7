#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// Builds small ELF files for the version-record reader: a header, a section-name table, one
// named section and the section table at the end, in either class and byte order.
struct ElfBuilder
{
    bool is64 = true;
    bool bigEndian = false;
    bool extendedCounts =
        false; // count and name-table index kept in section 0, as for many sections
    QByteArray sectionName = ".corvalin.version";
    std::uint32_t sectionType = 1; // PROGBITS
    QByteArray contents;

    QByteArray build() const
    {
        const QByteArray names = QByteArray("\0.shstrtab\0", 11) + sectionName + '\0';
        const int headerSize = is64 ? 64 : 52;
        const int entrySize = is64 ? 64 : 40;
        const quint64 namesOffset = headerSize;
        const quint64 contentsOffset = namesOffset + names.size();
        const quint64 tableOffset = contentsOffset + contents.size();
        const int count = 3;
        const int namesIndex = 1;

        QByteArray out(headerSize, '\0');
        out[0] = 0x7f;
        out[1] = 'E';
        out[2] = 'L';
        out[3] = 'F';
        out[4] = is64 ? 2 : 1;
        out[5] = bigEndian ? 2 : 1;
        out[6] = 1;
        put(out, 16, 2, 1); // ET_REL
        put(out, 18, 2, 62);
        put(out, 20, 4, 1);
        if (is64) {
            put(out, 0x28, 8, tableOffset);
            put(out, 0x34, 2, headerSize);
            put(out, 0x3a, 2, entrySize);
            put(out, 0x3c, 2, extendedCounts ? 0 : count);
            put(out, 0x3e, 2, extendedCounts ? 0xffff : namesIndex);
        } else {
            put(out, 0x20, 4, tableOffset);
            put(out, 0x28, 2, headerSize);
            put(out, 0x2e, 2, entrySize);
            put(out, 0x30, 2, extendedCounts ? 0 : count);
            put(out, 0x32, 2, extendedCounts ? 0xffff : namesIndex);
        }
        out += names + contents;

        QByteArray zero =
            section(0, 0, 0, extendedCounts ? count : 0, extendedCounts ? namesIndex : 0);
        out += zero;
        out += section(1, 3, namesOffset, names.size(), 0);
        out += section(11, sectionType, contentsOffset, contents.size(), 0);
        return out;
    }

private:
    void put(QByteArray& out, int at, int width, quint64 value) const
    {
        for (int i = 0; i < width; ++i) {
            const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
            out[at + i] = char((value >> shift) & 0xff);
        }
    }

    QByteArray section(quint32 name, quint32 type, quint64 offset, quint64 size, quint32 link) const
    {
        QByteArray s(is64 ? 64 : 40, '\0');
        put(s, 0, 4, name);
        put(s, 4, 4, type);
        if (is64) {
            put(s, 24, 8, offset);
            put(s, 32, 8, size);
            put(s, 40, 4, link);
        } else {
            put(s, 16, 4, offset);
            put(s, 20, 4, size);
            put(s, 24, 4, link);
        }
        return s;
    }
};
