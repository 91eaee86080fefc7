#include "install/shortcut.h"

#include "platform/filetree.h"
#include "platform/folders.h"
#include "platform/process.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Escapes of the entry file's string values: backslash and control characters, and a leading
// blank, which readers would otherwise drop.
QString escapeValue(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c == u' ' && i == 0)
            out += QLatin1String("\\s");
        else
            out += c;
    }
    return out;
}

// One Exec argument: always double-quoted, with the characters that stay special inside quotes
// escaped, and '%' doubled so no part of a path is taken for a field code.
QString quoteArgument(const QString& argument)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        if (c == u'%')
            out += u'%';
        out += c;
    }
    out += u'"';
    return out;
}

QString entryName(const QString& fileName)
{
    QString name = fileName;
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    return name;
}

} // namespace

QString clientIconPath(const QString& target)
{
    return target.left(qMax<qsizetype>(0, target.lastIndexOf(u'/'))) +
           QLatin1String("/res/client.png");
}

QString desktopExecValue(const QString& program, const QStringList& arguments)
{
    QString value = quoteArgument(program);
    for (const QString& argument : arguments)
        value += u' ' + quoteArgument(argument);
    return value;
}

QString desktopEntryText(const QString& name, const QString& program, const QStringList& arguments,
                         const QString& icon)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n");
    text += QLatin1String("Name=") + escapeValue(name) + u'\n';
    text += QLatin1String("Exec=") + escapeValue(desktopExecValue(program, arguments)) + u'\n';
    text += QLatin1String("Icon=") + escapeValue(icon) + u'\n';
    text += QLatin1String("Terminal=false\n");
    return text;
}

Platform::Result<void> createShortcut(const QString& target, const QString& arguments,
                                      const QString& folder, const QString& fileName,
                                      bool withUninstallIcon)
{
    if (folder.isEmpty() || fileName.isEmpty() || fileName.contains(u'/'))
        return Platform::Error<>{
            EINVAL, QStringLiteral("no entry named %1 in folder %2").arg(fileName, folder)};
    const QString program = target.isNull() ? Platform::executablePath() : target;
    if (program.isEmpty())
        return Platform::Error<>{ENOENT, QStringLiteral("no program for entry ") + fileName};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = arguments.split(blanks, Qt::SkipEmptyParts);

    const QString icon = withUninstallIcon
                             ? program.left(qMax<qsizetype>(0, program.lastIndexOf(u'/'))) +
                                   QLatin1String("/res/uninstall.ico")
                             : clientIconPath(program);
    const QString text = desktopEntryText(entryName(fileName), program, words, icon);

    QSaveFile file(folder + u'/' + fileName);
    const auto failed = [&file] {
        return Platform::Error<>{0, file.errorString()};
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    // Desktops only launch entries outside the menu folders when they are executable.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther);
    file.write(text.toUtf8());
    if (!file.commit())
        return failed();
    return {};
}

std::optional<QString> desktopFolder()
{
    const QString folder = Platform::desktopFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

Platform::Result<QString> programsFolder()
{
    const QString folder = Platform::programsFolder();
    if (folder.isEmpty())
        return Platform::Error<>{ENOENT, QStringLiteral("no launcher folder")};
    if (!QDir().mkpath(folder))
        return Platform::Error<>{0, QStringLiteral("cannot make the launcher folder ") + folder};
    return folder;
}

namespace {

// Deletes a file, a link (never what it points to) or a folder with everything in it, without
// entering the links below it or touching any file's permissions: a file in there may be a hard
// link to one of the user's files elsewhere.
bool deletePermanently(const QString& path)
{
    return Platform::removeTree(path);
}

// The toolkit reports success even when it found no trash folder for the item (the home trash
// is not a folder, say): it then moves the item into "files" of the working folder and gives a
// relative name. Such an item is deleted from there, with the record written beside it, and
// the two folders when they hold nothing else.
void dropStrayTrashItem(const QString& inTrash)
{
    const QFileInfo moved(inTrash);
    const QString files = moved.path();
    const QString info = QDir::cleanPath(files + QStringLiteral("/../info"));
    deletePermanently(moved.filePath());
    QFile::remove(info + u'/' + moved.fileName() + QStringLiteral(".trashinfo"));
    QDir().rmdir(files);
    QDir().rmdir(info);
}

// False when the trash refused the item, which then stays where it was.
bool moveToTrash(const QString& path)
{
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash))
        return false;
    if (!QDir::isAbsolutePath(inTrash))
        dropStrayTrashItem(inTrash);
    return true;
}

} // namespace

Platform::Result<void> removePath(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        return Platform::Error<>{ENOENT, QStringLiteral("nothing to remove at ") + path};
    // Where the trash refuses the item (a file system without one, a trash folder that cannot be
    // written), it is deleted, as desktops do where no trash exists: an uninstallation must not
    // leave its files behind once its records are gone.
    if (!moveToTrash(path) && !deletePermanently(path))
        return Platform::Error<>{0, QStringLiteral("cannot remove ") + path};
    return {};
}

void notifyPathRemoved(QString& path)
{
    const qsizetype cut = path.lastIndexOf(u'/');
    if (cut >= 0)
        path.truncate(cut);
}

Platform::Result<void> removePathAndNotify(const QString& path)
{
    if (Platform::Result<void> removed = removePath(path); !removed)
        return removed;
    QString notified = path;
    notifyPathRemoved(notified);
    return {};
}
