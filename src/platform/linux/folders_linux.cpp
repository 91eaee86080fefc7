#include "platform/folders.h"

#include <QDir>
#include <QFile>

namespace Platform {
namespace {

QString homeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

// An XDG base directory: the variable when it holds an absolute path, else the default.
QString xdgFolder(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(homeFolder() + u'/' + fallbackUnderHome);
}

} // namespace

QString appDataFolder()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString configFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString desktopFolder()
{
    // user-dirs.dirs lines look like: XDG_DESKTOP_DIR="$HOME/Desktop"
    const QString home = homeFolder();
    QFile file(configFolder() + QStringLiteral("/user-dirs.dirs"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (!line.startsWith(QLatin1String("XDG_DESKTOP_DIR=")))
                continue;
            QString value = line.mid(16);
            if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"'))
                break;
            value = value.mid(1, value.size() - 2);
            if (value.startsWith(QLatin1String("$HOME")))
                value = home + value.mid(5);
            else if (!value.startsWith(u'/'))
                break;
            return QDir::cleanPath(value);
        }
    }
    return QDir::cleanPath(home + QStringLiteral("/Desktop"));
}

QString programsFolder()
{
    return appDataFolder() + QStringLiteral("/applications");
}

} // namespace Platform
