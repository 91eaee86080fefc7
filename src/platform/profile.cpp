#include "platform/profile.h"

#include "platform/folderlock.h"
#include "platform/profilelookup.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cstring>

namespace Platform::Profile {
namespace {

using namespace Detail;

bool put(QIODevice& out, const QByteArray& bytes)
{
    return out.write(bytes) == bytes.size();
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

// Copies bytes [from, to) of `in` to `out`.
bool copyRange(QFile& in, qint64 from, qint64 to, QIODevice& out)
{
    if (from >= to)
        return true;
    if (!in.seek(from))
        return false;
    QByteArray block(kBlockSize, Qt::Uninitialized);
    while (from < to) {
        const qint64 n = in.read(block.data(), qMin<qint64>(block.size(), to - from));
        if (n <= 0 || out.write(block.constData(), n) != n)
            return false;
        from += n;
    }
    return true;
}

// What ends an unfinished last line of the `prefixSize` bytes of `in` before an insertion.
// A lone CR there only needs its LF: a second CR would become part of the line's text and change
// what it says (a "[name\r" header would name another section).
QByteArray lineEndBefore(QFile& in, qint64 prefixSize)
{
    char last = '\n';
    if (prefixSize == 0 || !in.seek(prefixSize - 1) || !in.getChar(&last) || last == '\n')
        return {};
    return last == '\r' ? QByteArray("\n") : QByteArray("\r\n");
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
    Lookup lookup(section, key);
    scan(file, lookup);
    if (!lookup.keyFound())
        return fallback;
    return stripQuotes(lineText(lookup.value()));
}

bool writeString(const QString& filePath, const QString& section, const QString& key,
                 const QString& value)
{
    if (filePath.isEmpty() || section.isEmpty() || key.isEmpty() || hasLineBreak(section) ||
        hasLineBreak(key) || hasLineBreak(value) || key.contains(u'=')) {
        return false;
    }
    const QFileInfo info(filePath);
    if (!info.dir().exists())
        return false;

    // Another process may be changing the file: its change and this one take turns, from the
    // read to the replacement, so neither is lost.
    const FolderLock lock(info.absolutePath());

    QFile in(filePath);
    qint64 size = 0;
    Lookup lookup(section, key);
    if (QFileInfo::exists(filePath)) {
        if (!in.open(QIODevice::ReadOnly))
            return false;
        size = in.size();
        scan(in, lookup);
    }

    QSaveFile save(filePath);
    if (!save.open(QIODevice::WriteOnly))
        return false;
    const QByteArray entry = key.toUtf8() + '=' + value.toUtf8() + "\r\n";
    bool written = false;
    if (lookup.keyFound()) {
        // The entry's line gets the new value; the key keeps the file's spelling.
        written = copyRange(in, 0, lookup.keyLineBegin(), save) &&
                  put(save, lookup.fileKey() + '=' + value.toUtf8()) &&
                  copyRange(in, lookup.keyTextEnd(), size, save);
    } else if (lookup.sectionFound()) {
        const qint64 at = lookup.sectionEntriesEnd();
        written = copyRange(in, 0, at, save) && put(save, lineEndBefore(in, at)) &&
                  put(save, entry) && copyRange(in, at, size, save);
    } else {
        const QByteArray header = '[' + section.toUtf8() + "]\r\n";
        written = copyRange(in, 0, size, save) && put(save, lineEndBefore(in, size)) &&
                  put(save, header + entry);
    }
    if (!written) {
        save.cancelWriting();
        return false;
    }
    return save.commit();
}

} // namespace Platform::Profile
