#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// Reading desktop entries back the way a desktop does, to check what the installer wrote.

inline QByteArray readEntryFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of `key` in the entry's [Desktop Entry] group, with the file's escapes undone.
inline QString entryValue(const QString& path, const QString& key)
{
    const QStringList lines = QString::fromUtf8(readEntryFile(path)).split(u'\n');
    for (const QString& line : lines) {
        if (!line.startsWith(key + u'='))
            continue;
        const QString raw = line.mid(key.size() + 1);
        QString value;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'\\' || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const QChar next = raw[++i];
            value += next == u's'   ? QChar(u' ')
                     : next == u'n' ? QChar(u'\n')
                     : next == u't' ? QChar(u'\t')
                     : next == u'r' ? QChar(u'\r')
                                    : next;
        }
        return value;
    }
    return QStringLiteral("<no %1>").arg(key);
}

// An Exec value split into its arguments as a launcher does: "%%" is a literal percent sign,
// blanks separate arguments, double quotes group, and inside them a backslash escapes
// '"', '`', '$' and '\'. Anything else (a lone '%' field code, an unclosed quote) is an error.
inline std::optional<QStringList> parseExec(const QString& exec)
{
    QStringList args;
    QString current;
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u'%') {
            if (i + 1 < exec.size() && exec[i + 1] == u'%') {
                current += u'%';
                inArg = true;
                ++i;
                continue;
            }
            return std::nullopt;
        }
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size() &&
                       QStringView(u"\"`$\\").contains(exec[i + 1])) {
                current += exec[++i];
            } else if (c == u'\\' || c == u'`' || c == u'$') {
                return std::nullopt; // must have been escaped
            } else {
                current += c;
            }
        } else if (c == u' ') {
            if (inArg)
                args.append(current);
            current.clear();
            inArg = false;
        } else if (c == u'"') {
            quoted = true;
            inArg = true;
        } else if (QStringView(u"\\\t\n'><~|&;$*?#()`").contains(c)) {
            return std::nullopt; // reserved outside quotes
        } else {
            current += c;
            inArg = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArg)
        args.append(current);
    return args;
}

// desktop-file-validate's verdict: empty when it accepts the file without errors.
inline QString validate(const QString& path)
{
    QProcess validator;
    validator.start(QStringLiteral("desktop-file-validate"), {path});
    if (!validator.waitForFinished(30000))
        return QStringLiteral("validator did not run");
    const QString out =
        QString::fromUtf8(validator.readAllStandardOutput() + validator.readAllStandardError());
    if (validator.exitCode() != 0 || out.contains(QLatin1String("error")))
        return out.isEmpty() ? QStringLiteral("exit code %1").arg(validator.exitCode()) : out;
    return {};
}
