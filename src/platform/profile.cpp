#include "platform/profile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <optional>
#include <vector>

namespace Platform::Profile {
namespace {

// One physical line: where its text starts and ends, and where the next line starts.
struct Line
{
    qsizetype begin = 0;
    qsizetype end = 0; // text end, before "\r\n" or "\n"
    qsizetype next = 0;
};

std::vector<Line> splitLines(const QByteArray& data)
{
    std::vector<Line> lines;
    qsizetype pos = 0;
    // A UTF-8 byte-order mark is not part of the first line.
    if (data.startsWith("\xEF\xBB\xBF"))
        pos = 3;
    while (pos < data.size()) {
        const qsizetype nl = data.indexOf('\n', pos);
        Line line;
        line.begin = pos;
        line.next = nl < 0 ? data.size() : nl + 1;
        line.end = nl < 0 ? data.size() : nl;
        if (line.end > line.begin && data.at(line.end - 1) == '\r')
            --line.end;
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView v)
{
    while (!v.isEmpty() && isBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isBlank(v.back()))
        v.chop(1);
    return v;
}

// UTF-8 text of a line. Only the file's first bytes may be a byte-order mark (the line split drops
// it); anywhere else U+FEFF is a character like any other and must survive a write and a read.
QString lineText(QByteArrayView raw)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(raw);
}

bool sameName(QByteArrayView raw, const QString& name)
{
    return lineText(raw).compare(name, Qt::CaseInsensitive) == 0;
}

// The section name of a "[name]" line, if the line is one.
std::optional<QByteArrayView> sectionName(QByteArrayView text)
{
    text = trimmed(text);
    if (!text.startsWith('['))
        return std::nullopt;
    text = text.sliced(1);
    const qsizetype close = text.indexOf(']');
    if (close >= 0)
        text = text.first(close);
    return trimmed(text);
}

struct Entry
{
    QByteArrayView key;
    QByteArrayView value;
};

std::optional<Entry> keyEntry(QByteArrayView text)
{
    const qsizetype eq = text.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    return Entry{trimmed(text.first(eq)), trimmed(text.sliced(eq + 1))};
}

struct Location
{
    std::optional<size_t> sectionLine; // the "[section]" line
    std::optional<size_t> keyLine;     // the "key=" line within that section
    size_t lastEntryLine = 0;          // last non-blank line of the section
};

Location locate(const QByteArray& data, const std::vector<Line>& lines, const QString& section,
                const QString& key)
{
    Location loc;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QByteArrayView text(data.constData() + lines[i].begin, lines[i].end - lines[i].begin);
        if (const auto name = sectionName(text)) {
            if (loc.sectionLine)
                break; // only the first matching section counts
            if (sameName(*name, section)) {
                loc.sectionLine = i;
                loc.lastEntryLine = i;
            }
            continue;
        }
        if (!loc.sectionLine)
            continue;
        if (!trimmed(text).isEmpty())
            loc.lastEntryLine = i;
        if (loc.keyLine)
            continue;
        if (const auto entry = keyEntry(text); entry && sameName(entry->key, key))
            loc.keyLine = i;
    }
    return loc;
}

QString stripQuotes(QString value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool hasLineBreak(const QString& s)
{
    return s.contains(u'\n') || s.contains(u'\r');
}

// Ends an unfinished last line. A lone CR there only needs its LF: a second CR would become part
// of the line's text and change what it says (a "[name\r" header would name another section).
void endLastLine(QByteArray& out)
{
    if (out.isEmpty() || out.endsWith('\n'))
        return;
    out.append(out.endsWith('\r') ? "\n" : "\r\n");
}

} // namespace

QString readString(const QString& filePath, const QString& section, const QString& key,
                   const QString& defaultValue)
{
    QString fallback = defaultValue;
    while (!fallback.isEmpty() && fallback.back() == u' ')
        fallback.chop(1);

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    const QByteArray data = file.readAll();
    const std::vector<Line> lines = splitLines(data);
    const Location loc = locate(data, lines, section, key);
    if (!loc.keyLine)
        return fallback;
    const Line& line = lines[*loc.keyLine];
    const auto entry =
        keyEntry(QByteArrayView(data.constData() + line.begin, line.end - line.begin));
    return stripQuotes(lineText(entry->value));
}

bool writeString(const QString& filePath, const QString& section, const QString& key,
                 const QString& value)
{
    if (section.isEmpty() || key.isEmpty() || hasLineBreak(section) || hasLineBreak(key) ||
        hasLineBreak(value) || key.contains(u'=')) {
        return false;
    }
    const QFileInfo info(filePath);
    if (!info.dir().exists())
        return false;

    QByteArray data;
    if (info.exists()) {
        QFile in(filePath);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        data = in.readAll();
    }

    const std::vector<Line> lines = splitLines(data);
    const Location loc = locate(data, lines, section, key);
    QByteArray out;
    out.reserve(data.size() + key.size() + value.size() + section.size() + 16);

    if (loc.keyLine) {
        const Line& line = lines[*loc.keyLine];
        const auto entry =
            keyEntry(QByteArrayView(data.constData() + line.begin, line.end - line.begin));
        out.append(data.constData(), line.begin);
        out.append(entry->key.toByteArray());
        out.append('=');
        out.append(value.toUtf8());
        out.append(data.constData() + line.end, data.size() - line.end);
    } else if (loc.sectionLine) {
        const qsizetype at = lines[loc.lastEntryLine].next;
        out.append(data.constData(), at);
        endLastLine(out);
        out.append(key.toUtf8() + '=' + value.toUtf8() + "\r\n");
        out.append(data.constData() + at, data.size() - at);
    } else {
        out = data;
        endLastLine(out);
        out.append('[' + section.toUtf8() + "]\r\n" + key.toUtf8() + '=' + value.toUtf8() + "\r\n");
    }

    QSaveFile save(filePath);
    if (!save.open(QIODevice::WriteOnly))
        return false;
    if (save.write(out) != out.size())
        return false;
    return save.commit();
}

} // namespace Platform::Profile
