#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// The executable's version record: what a Windows program keeps in its version resource, kept
// here in a named ELF section. All numbers are little-endian:
//
//   offset 0   4 bytes   magic "CVVR"
//   offset 4   u32       number of translations n
//   offset 8   n entries of 12 bytes: u16 language, u16 code page,
//                                     u32 offset of the FileVersion text from the record's start,
//                                     u32 length of that text in bytes (UTF-16LE, no terminator)
//   then the texts.
#define CORVALIN_VERSION_SECTION ".corvalin.version"

namespace VersionRecord {

inline constexpr char kSectionName[] = CORVALIN_VERSION_SECTION;
inline constexpr std::array<char, 4> kMagic{'C', 'V', 'V', 'R'};
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kEntrySize = 12;

// The translation the client's record is written for: Simplified Chinese, Unicode.
inline constexpr std::uint16_t kLanguage = 0x0804;
inline constexpr std::uint16_t kCodePage = 0x04b0;

struct Translation
{
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
    QString fileVersion;
};

namespace detail {

template <std::size_t N>
constexpr void put16(std::array<unsigned char, N>& out, std::size_t at, std::uint32_t v)
{
    out[at] = static_cast<unsigned char>(v & 0xff);
    out[at + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
}

template <std::size_t N>
constexpr void put32(std::array<unsigned char, N>& out, std::size_t at, std::uint32_t v)
{
    put16(out, at, v & 0xffff);
    put16(out, at + 2, v >> 16);
}

} // namespace detail

// A record with one translation, built at compile time so it can be placed in a section.
template <std::size_t N>
constexpr auto make(std::uint16_t language, std::uint16_t codePage, const char16_t (&text)[N])
{
    constexpr std::size_t textBytes = 2 * (N - 1);
    std::array<unsigned char, kHeaderSize + kEntrySize + textBytes> out{};
    for (std::size_t i = 0; i < kMagic.size(); ++i)
        out[i] = static_cast<unsigned char>(kMagic[i]);
    detail::put32(out, 4, 1);
    detail::put16(out, 8, language);
    detail::put16(out, 10, codePage);
    detail::put32(out, 12, kHeaderSize + kEntrySize);
    detail::put32(out, 16, textBytes);
    for (std::size_t i = 0; i + 1 < N; ++i)
        detail::put16(out, kHeaderSize + kEntrySize + 2 * i, text[i]);
    return out;
}

// The same layout at run time, for any number of translations.
QByteArray encode(const QList<Translation>& translations);

// More text than any real record holds; also bounds what decode allocates for a hostile one.
inline constexpr std::size_t kMaxTextBytes = 1u << 20;

// The translations of a record, or an error when the bytes are not a well-formed record. Every
// offset and length is checked against `record`, and the texts together may not exceed
// kMaxTextBytes. A text ends at its first NUL character.
Platform::Result<QList<Translation>> decode(const QByteArray& record);

} // namespace VersionRecord
