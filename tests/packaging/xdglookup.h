#pragma once

#include "desktopentry.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <climits>

// The desktop's own look-ups, done by the freedesktop rules for menus and icon themes, to
// check what the package and the first start give a menu and an icon theme.

// Installs the build in `buildDir` under `destDir` with the prefix the package uses (/usr);
// empty on success, else what cmake said.
inline QString installBuild(const QString& buildDir, const QString& destDir)
{
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), destDir);
    install.setProcessEnvironment(env);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CORVALIN_CMAKE_COMMAND),
                  {QStringLiteral("--install"), buildDir, QStringLiteral("--prefix"),
                   QStringLiteral("/usr")});
    if (!install.waitForFinished(120000))
        return QStringLiteral("cmake --install did not finish");
    const QString out = QString::fromUtf8(install.readAll());
    return install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0 ? QString()
                                                                                   : out;
}

// Desktop-file id → entry file, for the data folders in order of precedence ($XDG_DATA_HOME,
// then each folder of $XDG_DATA_DIRS): an id is the entry's path below "applications" with '/'
// turned into '-', and the first folder that has an id gives its entry.
inline QMap<QString, QString> menuEntries(const QStringList& dataFolders)
{
    QMap<QString, QString> entries;
    for (const QString& folder : dataFolders) {
        const QString root = folder + QStringLiteral("/applications");
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = QDir(root).relativeFilePath(path).replace(u'/', u'-');
            if (!entries.contains(id))
                entries.insert(id, path);
        }
    }
    return entries;
}

// The entries of the menu that start the client (program file named "corvalin", not its
// uninstall role), by desktop-file id. Hidden entries show nothing and do not count.
inline QMap<QString, QString> clientEntries(const QStringList& dataFolders)
{
    QMap<QString, QString> found;
    const QMap<QString, QString> entries = menuEntries(dataFolders);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const auto argv = parseExec(entryValue(it.value(), QStringLiteral("Exec")));
        if (!argv || argv->isEmpty() || QFileInfo(argv->first()).fileName() != u"corvalin" ||
            argv->contains(QStringLiteral("-u")) ||
            entryValue(it.value(), QStringLiteral("Hidden")) == u"true" ||
            entryValue(it.value(), QStringLiteral("NoDisplay")) == u"true") {
            continue;
        }
        found.insert(it.key(), it.value());
    }
    return found;
}

// The file of icon `name` at `size` pixels in the hicolor theme (the fallback theme every
// desktop searches), looked up in the base folders `bases` (".../icons") by the freedesktop
// icon theme rules: the theme's directories come from the first index.theme found, a
// directory serves the sizes its Type, Size, MinSize, MaxSize and Threshold allow, and the PNG
// comes from the first base folder that has it. Where several directories serve the size, the
// one nearest to it wins, as desktops do (the rules' plain first match would take a 22-pixel
// picture for 24). Empty when none.
inline QString lookupThemeIcon(const QString& name, int size, const QStringList& bases)
{
    QString index;
    for (const QString& base : bases) {
        if (QFileInfo::exists(base + QStringLiteral("/hicolor/index.theme"))) {
            index = base + QStringLiteral("/hicolor/index.theme");
            break;
        }
    }
    if (index.isEmpty())
        return {};
    QSettings theme(index, QSettings::IniFormat);
    const QStringList directories =
        theme.value(QStringLiteral("Icon Theme/Directories")).toStringList();
    QString best;
    int bestDistance = INT_MAX;
    for (const QString& directory : directories) {
        theme.beginGroup(directory);
        const int dirSize = theme.value(QStringLiteral("Size")).toInt();
        const int scale = theme.value(QStringLiteral("Scale"), 1).toInt();
        const QString type =
            theme.value(QStringLiteral("Type"), QStringLiteral("Threshold")).toString();
        const int minSize = theme.value(QStringLiteral("MinSize"), dirSize).toInt();
        const int maxSize = theme.value(QStringLiteral("MaxSize"), dirSize).toInt();
        const int threshold = theme.value(QStringLiteral("Threshold"), 2).toInt();
        theme.endGroup();
        const bool matches =
            scale == 1 && (type == u"Fixed"      ? dirSize == size
                           : type == u"Scalable" ? minSize <= size && size <= maxSize
                                                 : qAbs(dirSize - size) <= threshold);
        if (!matches || qAbs(dirSize - size) >= bestDistance)
            continue;
        for (const QString& base : bases) {
            const QString file = QStringLiteral("%1/hicolor/%2/%3.png").arg(base, directory, name);
            if (QFileInfo::exists(file)) {
                best = file;
                bestDistance = qAbs(dirSize - size);
                break;
            }
        }
    }
    return best;
}
