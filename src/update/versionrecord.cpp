#include "update/versionrecord.h"

#include <QtEndian>

#include <cstring>

namespace VersionRecord {
namespace {

void append16(QByteArray& out, quint16 v)
{
    const quint16 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void append32(QByteArray& out, quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

} // namespace

QByteArray encode(const QList<Translation>& translations)
{
    QByteArray out(kMagic.data(), kMagic.size());
    append32(out, static_cast<quint32>(translations.size()));
    QByteArray texts;
    quint32 textStart = kHeaderSize + kEntrySize * translations.size();
    for (const Translation& t : translations) {
        append16(out, t.language);
        append16(out, t.codePage);
        append32(out, textStart + texts.size());
        append32(out, static_cast<quint32>(t.fileVersion.size() * 2));
        for (const QChar c : t.fileVersion)
            append16(texts, c.unicode());
    }
    return out + texts;
}

Platform::Result<QList<Translation>> decode(const QByteArray& record)
{
    const auto malformed = [](const char* what) {
        return Platform::Error<>{0, QStringLiteral("not a version record: ") + QLatin1String(what)};
    };
    const auto size = static_cast<quint64>(record.size());
    const auto* data = reinterpret_cast<const uchar*>(record.constData());
    if (size < kHeaderSize || std::memcmp(data, kMagic.data(), kMagic.size()) != 0)
        return malformed("no header");
    const quint64 count = qFromLittleEndian<quint32>(data + 4);
    if (count > (size - kHeaderSize) / kEntrySize)
        return malformed("more entries than bytes");
    // All or nothing: a bad entry late in the table leaves no half-read list behind.
    QList<Translation> read;
    quint64 textBytes = 0;
    for (quint64 i = 0; i < count; ++i) {
        const uchar* entry = data + kHeaderSize + i * kEntrySize;
        const quint64 offset = qFromLittleEndian<quint32>(entry + 4);
        const quint64 length = qFromLittleEndian<quint32>(entry + 8);
        if (length % 2 != 0 || offset > size || length > size - offset)
            return malformed("a text outside the record");
        // Entries may all point at the same bytes: without a bound a record of a megabyte
        // would ask for gigabytes.
        textBytes += length;
        if (textBytes > kMaxTextBytes)
            return malformed("texts too long");
        QString text(static_cast<qsizetype>(length / 2), Qt::Uninitialized);
        for (qsizetype c = 0; c < text.size(); ++c)
            text[c] = QChar(qFromLittleEndian<quint16>(data + offset + 2 * c));
        if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
            text.truncate(nul);
        read.append(
            {qFromLittleEndian<quint16>(entry), qFromLittleEndian<quint16>(entry + 2), text});
    }
    return read;
}

} // namespace VersionRecord
