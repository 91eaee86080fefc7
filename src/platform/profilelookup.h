#pragma once

// The streaming lookup behind Platform::Profile: a section and a key found as a file's bytes
// stream past. Only profile.cpp includes it.

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <cstring>

namespace Platform::Profile::Detail {

// Files are read and copied in blocks of this size: what a lookup keeps does not grow with the
// file, however many lines it has.
inline constexpr qint64 kBlockSize = 64 * 1024;

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// UTF-8 text of a name or value. Only the file's first bytes may be a byte-order mark (the scan
// skips it); anywhere else U+FEFF is a character like any other and must survive a write and a
// read.
inline QString lineText(QByteArrayView raw)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(raw);
}

inline bool sameName(QByteArrayView raw, const QString& name)
{
    return lineText(raw).compare(name, Qt::CaseInsensitive) == 0;
}

// The most bytes whose UTF-8 text can equal `name` regardless of case: a longer name in the file
// cannot match, so no more of it need be kept. Generous: every UTF-16 unit of `name` comes from
// at most four bytes, invalid ones included.
inline qsizetype matchLimit(const QString& name)
{
    return 4 * name.size() + 4;
}

// The bytes of a name or value as they stream past, without the blanks around it. With a limit,
// it keeps at most that many and only remembers that there were more.
class TrimmedBytes
{
public:
    explicit TrimmedBytes(qsizetype limit = -1)
        : m_limit(limit)
    {}

    // Empty again, for the next line (cheap when nothing was added).
    void clear()
    {
        if (!m_used)
            return;
        m_bytes.truncate(0);
        m_blanks.truncate(0);
        m_used = false;
        m_tooLong = false;
        m_blanksCut = false;
    }

    void add(char c)
    {
        m_used = true;
        if (m_tooLong)
            return;
        if (isBlank(c)) {
            if (m_bytes.isEmpty())
                return; // leading blanks are not part of it
            // Blanks count only once something follows them; until then they may be trailing.
            if (m_limit < 0 || m_bytes.size() + m_blanks.size() < m_limit)
                m_blanks.append(c);
            else
                m_blanksCut = true;
            return;
        }
        if (m_blanksCut || (m_limit >= 0 && m_bytes.size() + m_blanks.size() >= m_limit)) {
            m_tooLong = true;
            m_bytes.clear();
            m_blanks.clear();
            return;
        }
        m_bytes.append(m_blanks);
        m_blanks.truncate(0);
        m_bytes.append(c);
    }

    bool tooLong() const { return m_tooLong; }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    QByteArray m_blanks; // blanks after the last non-blank byte so far
    const qsizetype m_limit;
    bool m_used = false;
    bool m_tooLong = false;
    bool m_blanksCut = false;
};

// Finds a section and a key in a profile file as its bytes stream past, keeping only what the
// lookup needs: the line being read, no more of its names than can match, and the value of the
// key that matched. The rules are those of the platform's profile functions:
// - a line is its bytes up to LF, less one CR right before the LF (or before the end of file);
// - a line whose first non-blank byte is "[" names a section: what follows up to "]" (or the
//   line's end), blanks around it removed; the first section with the name counts, and it ends
//   at the next section line;
// - in it, a line with "=" is an entry: the key before the first "=", the value after it, both
//   without blanks around them; the first entry with the key counts.
class Lookup
{
public:
    Lookup(const QString& section, const QString& key)
        : m_section(section)
        , m_key(key)
        , m_name(matchLimit(section))
        , m_lineKey(matchLimit(key))
    {
        startLine(0);
    }

    // Takes the bytes at file offset `offset`, which follow those fed before. False once the
    // lookup has all it needs.
    bool feed(const char* data, qsizetype size, qint64 offset)
    {
        for (qsizetype i = 0; i < size && !m_done; ++i) {
            if (m_skipping) {
                // Nothing more of this line matters: on to its end.
                const void* nl = std::memchr(data + i, '\n', size_t(size - i));
                if (!nl)
                    break;
                i = static_cast<const char*>(nl) - data;
                endLine(offset + i, offset + i + 1);
                continue;
            }
            // A blank line ends before anything else was seen: the common case of a long file.
            if (m_part == Part::Lead && !m_pendingCr && data[i] == '\r' && i + 1 < size &&
                data[i + 1] == '\n') {
                endLine(offset + i, offset + i + 2);
                ++i;
                continue;
            }
            take(data[i], offset + i);
        }
        return !m_done;
    }

    // The file ends at `size`.
    void finish(qint64 size)
    {
        if (m_done)
            return;
        // An unfinished last line: its text ends before a CR that was its last byte.
        if (size > m_lineBegin)
            endLine(m_pendingCr ? size - 1 : size, size);
        m_done = true;
    }

    bool sectionFound() const { return m_sectionFound; }
    bool keyFound() const { return m_keyFound; }
    // Where a new entry of the section goes: after its last non-blank line.
    qint64 sectionEntriesEnd() const { return m_entriesEnd; }
    // The key's line: where it begins and where its text ends (before its line end).
    qint64 keyLineBegin() const { return m_keyLineBegin; }
    qint64 keyTextEnd() const { return m_keyTextEnd; }
    // The key as the file spells it, and its value.
    const QByteArray& fileKey() const { return m_fileKey; }
    const QByteArray& value() const { return m_valueFound; }

private:
    enum class Part
    {
        Lead,       // blanks before the line's first non-blank byte
        Header,     // after "[": the section name
        HeaderRest, // after the name's "]"
        Key,        // before the first "="
        Value       // after it
    };

    void startLine(qint64 begin)
    {
        m_lineBegin = begin;
        m_part = Part::Lead;
        m_pendingCr = false;
        m_skipping = false;
        m_keyMatches = false;
        m_name.clear();
        m_lineKey.clear();
        m_value.clear();
    }

    void take(char c, qint64 offset)
    {
        if (m_pendingCr) {
            m_pendingCr = false;
            if (c == '\n') {
                endLine(offset - 1, offset + 1);
                return;
            }
            text('\r');
        }
        if (c == '\n')
            endLine(offset, offset + 1);
        else if (c == '\r')
            m_pendingCr = true; // text, unless the line ends right after it
        else
            text(c);
    }

    void text(char c)
    {
        switch (m_part) {
        case Part::Lead:
            if (isBlank(c))
                return;
            if (c == '[') {
                m_part = Part::Header;
                // Once the section was found, any section line ends it, whatever its name.
                skipRestIf(m_sectionFound);
            } else if (c == '=') {
                startValue();
            } else {
                m_part = Part::Key;
                if (comparesKeys())
                    m_lineKey.add(c);
                else
                    skipRestIf(true); // not a line of the section, or its key was found
            }
            return;
        case Part::Header:
            if (c == ']') {
                m_part = Part::HeaderRest;
                skipRestIf(true);
            } else {
                m_name.add(c);
            }
            return;
        case Part::HeaderRest:
            return;
        case Part::Key:
            if (c == '=')
                startValue();
            else
                m_lineKey.add(c);
            return;
        case Part::Value:
            m_value.add(c);
            return;
        }
    }

    void skipRestIf(bool nothingMoreMatters)
    {
        if (nothingMoreMatters) {
            m_skipping = true;
            m_pendingCr = false; // a CR before more text is text, and that text does not matter
        }
    }

    bool comparesKeys() const { return m_sectionFound && !m_keyFound; }

    void startValue()
    {
        m_part = Part::Value;
        m_keyMatches = comparesKeys() && !m_lineKey.tooLong() && sameName(m_lineKey.bytes(), m_key);
        skipRestIf(!m_keyMatches);
    }

    void endLine(qint64 textEnd, qint64 next)
    {
        if (m_part == Part::Header || m_part == Part::HeaderRest) {
            if (m_sectionFound) {
                m_done = true; // only the first matching section counts, and it ends here
                return;
            }
            if (!m_name.tooLong() && sameName(m_name.bytes(), m_section)) {
                m_sectionFound = true;
                m_entriesEnd = next;
            }
        } else if (m_sectionFound) {
            if (m_part != Part::Lead)
                m_entriesEnd = next;
            if (m_keyMatches) {
                m_keyFound = true;
                m_keyLineBegin = m_lineBegin;
                m_keyTextEnd = textEnd;
                m_fileKey = m_lineKey.bytes();
                m_valueFound = m_value.bytes();
                m_done = true;
            }
        }
        startLine(next);
    }

    const QString m_section;
    const QString m_key;
    bool m_done = false;

    bool m_sectionFound = false;
    qint64 m_entriesEnd = 0;
    bool m_keyFound = false;
    qint64 m_keyLineBegin = 0;
    qint64 m_keyTextEnd = 0;
    QByteArray m_fileKey;
    QByteArray m_valueFound;

    // The line being read.
    qint64 m_lineBegin = 0;
    Part m_part = Part::Lead;
    bool m_pendingCr = false;
    bool m_skipping = false; // the rest of the line cannot change the result
    bool m_keyMatches = false;
    TrimmedBytes m_name;
    TrimmedBytes m_lineKey;
    TrimmedBytes m_value;
};

// Feeds `file` from its start to `lookup` until the lookup has what it needs or the file ends.
// A UTF-8 byte-order mark at the start is not part of the first line.
inline void scan(QFile& file, Lookup& lookup)
{
    QByteArray block(kBlockSize, Qt::Uninitialized);
    qint64 offset = 0;
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n <= 0)
            break;
        qsizetype skip = 0;
        if (offset == 0 && n >= 3 && std::memcmp(block.constData(), "\xEF\xBB\xBF", 3) == 0)
            skip = 3;
        if (!lookup.feed(block.constData() + skip, n - skip, offset + skip))
            return;
        offset += n;
    }
    lookup.finish(offset);
}

} // namespace Platform::Profile::Detail
