#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>

// Read here rather than through QStandardPaths, whose answers differ where it matters: it takes
// a relative $XDG_* as it is, an unquoted XDG_DESKTOP_DIR, and bytes that are not UTF-8 text as
// replacement characters, and so could name another folder than the one the system means.

namespace Platform {
namespace {

QString homeFolder()
{
    const QByteArray home = qgetenv("HOME");
    if (home.isEmpty())
        return QDir::homePath();
    return pathFromBytes(home).value_or(QString());
}

// An XDG base directory: the variable when it holds an absolute path, else the default.
QString xdgFolder(const char* variable, const QString& fallbackUnderHome)
{
    const QByteArray raw = qgetenv(variable);
    if (!raw.isEmpty()) {
        const std::optional<QString> value = pathFromBytes(raw);
        if (!value)
            return {};
        if (QDir::isAbsolutePath(*value))
            return QDir::cleanPath(*value);
    }
    const QString home = homeFolder();
    if (home.isEmpty())
        return {};
    return QDir::cleanPath(home + u'/' + fallbackUnderHome);
}

} // namespace

std::optional<QString> pathFromBytes(const QByteArray& bytes)
{
    QString text = QFile::decodeName(bytes);
    if (QFile::encodeName(text) != bytes)
        return std::nullopt;
    return text;
}

QString appDataFolder()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString configFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString systemConfigFolder()
{
    const QByteArray raw = qgetenv("CORVALIN_MACHINE_DIR");
    if (!raw.isEmpty()) {
        // Not UTF-8 text: no path here names it, and the machine's configuration stays closed.
        const std::optional<QString> machine = pathFromBytes(raw);
        if (!machine)
            return {};
        if (QDir::isAbsolutePath(*machine))
            return QDir::cleanPath(*machine);
    }
    return QDir::cleanPath(QLibraryInfo::path(QLibraryInfo::SettingsPath));
}

namespace {

// A folder that user-dirs.dirs names with `key`, else `fallbackUnderHome`.
QString userDirsFolder(const QByteArray& key, const QString& fallbackUnderHome)
{
    const QString config = configFolder();
    const QString home = homeFolder();
    // Without the configuration, the folder it may name elsewhere is unknown too.
    if (config.isEmpty())
        return {};
    // user-dirs.dirs lines look like: XDG_DESKTOP_DIR="$HOME/Desktop"
    const QString prefix = QString::fromLatin1(key) + u'=';
    QFile file(config + QStringLiteral("/user-dirs.dirs"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            const QByteArray raw = file.readLine();
            const QString line = QString::fromUtf8(raw).trimmed();
            if (!line.startsWith(prefix))
                continue;
            if (!pathFromBytes(raw))
                return {};
            QString value = line.mid(prefix.size());
            if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"'))
                break;
            value = value.mid(1, value.size() - 2);
            if (value.startsWith(QLatin1String("$HOME"))) {
                if (home.isEmpty())
                    return {};
                value = home + value.mid(5);
            } else if (!value.startsWith(u'/')) {
                break;
            }
            return QDir::cleanPath(value);
        }
    }
    if (home.isEmpty())
        return {};
    return QDir::cleanPath(home + u'/' + fallbackUnderHome);
}

} // namespace

QString desktopFolder()
{
    return userDirsFolder("XDG_DESKTOP_DIR", QStringLiteral("Desktop"));
}

QString picturesFolder()
{
    return userDirsFolder("XDG_PICTURES_DIR", QStringLiteral("Pictures"));
}

QString downloadFolder()
{
    return userDirsFolder("XDG_DOWNLOAD_DIR", QStringLiteral("Downloads"));
}

QString programsFolder()
{
    const QString data = appDataFolder();
    return data.isEmpty() ? QString() : data + QStringLiteral("/applications");
}

} // namespace Platform
