#pragma once

#include "update/updatelog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

// Reading the update log back in tests.
namespace LogFile {

inline QByteArray bytes()
{
    QFile f(updateLogPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file as UTF-16LE text, without interpreting anything.
inline QString text()
{
    const QByteArray b = bytes();
    QString s;
    for (qsizetype i = 0; i + 1 < b.size(); i += 2)
        s.append(QChar(quint16(uchar(b[i]) | (uchar(b[i + 1]) << 8))));
    return s;
}

// The messages of the lines, in order; a line that does not have the log's format gives
// "<malformed: ...>", and text after the last CR LF gives "<unterminated: ...>".
inline QStringList messages()
{
    static const QRegularExpression format(QStringLiteral(
        R"(^[ \d]{2}\d*-[ \d]\d-[ \d]\d [ \d]\d:[ \d]\d:[ \d]\d : \tUpdateModule\t(.*)$)"));
    QStringList lines = text().split(QStringLiteral("\r\n"));
    const QString tail = lines.takeLast();
    QStringList out;
    for (const QString& line : lines) {
        const auto m = format.match(line);
        out << (m.hasMatch() ? m.captured(1) : QStringLiteral("<malformed: ") + line + u'>');
    }
    if (!tail.isEmpty())
        out << QStringLiteral("<unterminated: ") + tail + u'>';
    return out;
}

// The per-user data folder's res folder, which the installation makes and the log needs.
inline bool makeFolder()
{
    return QDir().mkpath(QFileInfo(updateLogPath()).absolutePath());
}

} // namespace LogFile
