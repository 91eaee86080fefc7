// The profile (INI) reader over any file, and a write followed by a read over the same file.
#include "platform/profile.h"

#include "fuzzsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <map>

namespace {

QString text(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// The characters every profile tool agrees on in a name, so a written entry must read back.
QString plainName(const QString& raw, const QString& fallback)
{
    QString name;
    for (const QChar c : raw) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
            c == u'_' || c == u'.' || c == u'-')
            name.append(c);
    }
    return name.isEmpty() ? fallback : name;
}

// A value the reader gives back unchanged: no blanks or quotes at its ends for it to strip.
bool plainValue(const QString& value)
{
    if (value.isEmpty())
        return true;
    const auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    if (blank(value.front()) || blank(value.back()))
        return false;
    const QChar first = value.front();
    return !(value.size() >= 2 && (first == u'"' || first == u'\'') && value.back() == first);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

// Lines with their line-end characters dropped, counted.
std::map<QByteArray, int> lineCounts(const QByteArray& bytes)
{
    std::map<QByteArray, int> counts;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        ++counts[line];
    }
    return counts;
}

void checkWrite(const QString& path, const QByteArray& before, const QString& section,
                const QString& key, const QString& value)
{
    writeAll(path, before);
    const bool written = Platform::Profile::writeString(path, section, key, value);
    const QByteArray after = readAll(path);
    if (!written) {
        // A refused write leaves the file as it was.
        FUZZ_CHECK(after == before);
        FUZZ_CHECK(value.contains(u'\n') || value.contains(u'\r'));
        return;
    }
    if (plainValue(value))
        FUZZ_CHECK(Platform::Profile::readString(path, section, key, QStringLiteral("<none>")) ==
                   value);
    // Every other line stays: at most the entry's own line is gone.
    const auto old = lineCounts(before);
    const auto now = lineCounts(after);
    int lost = 0;
    for (const auto& [line, count] : old) {
        const auto it = now.find(line);
        lost += count - qMin(count, it == now.end() ? 0 : it->second);
    }
    FUZZ_CHECK(lost <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::MemoryFile input;
    static QTemporaryDir scratch;
    FUZZ_CHECK(scratch.isValid());

    FuzzedDataProvider in(data, size);
    const QString section = text(in.ConsumeRandomLengthString(64));
    const QString key = text(in.ConsumeRandomLengthString(64));
    const QString value = text(in.ConsumeRandomLengthString(128));
    const bool alsoWrite = in.ConsumeBool();
    const std::string file = in.ConsumeRemainingBytesAsString();
    const QByteArray bytes(file.data(), qsizetype(file.size()));

    input.set(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    const QString fallback = QStringLiteral("\u00ABdefault\u00BB");
    const QString read = Platform::Profile::readString(input.path(), section, key, fallback);
    // A value is one line, cut out of the file itself.
    FUZZ_CHECK(!read.contains(u'\n'));
    if (read != fallback && QString::fromUtf8(bytes).toUtf8() == bytes)
        FUZZ_CHECK(bytes.contains(read.toUtf8()));

    if (alsoWrite) {
        checkWrite(scratch.filePath(QStringLiteral("p.ini")), bytes,
                   plainName(section, QStringLiteral("Setting")),
                   plainName(key, QStringLiteral("start")), value);
    }
    return 0;
}
