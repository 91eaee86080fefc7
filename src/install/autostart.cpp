#include "install/autostart.h"

#include "install/installpaths.h"
#include "install/shortcut.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace Autostart {

namespace {

// Marks the entries this client wrote, so that one of ours for an earlier installation (another
// data folder, another file name) is still known as ours.
const QString kMarkerKey = QStringLiteral("X-Corvalin-Autostart");

// The menu entry's arguments.
const QStringList kArguments = {QStringLiteral("1")};

// The key's string value with the file's escapes undone.
QString unescape(QStringView raw)
{
    QString value;
    value.reserve(raw.size());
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

// The keys of the file's [Desktop Entry] group (without locale variants), values unescaped.
QHash<QString, QString> entryKeys(const QByteArray& bytes)
{
    QHash<QString, QString> keys;
    bool inEntryGroup = false;
    for (QStringView line : QString::fromUtf8(bytes).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u'[')) {
            inEntryGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntryGroup || line.startsWith(u'#') || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        if (!keys.contains(key))
            keys.insert(key, unescape(line.mid(equals + 1).trimmed()));
    }
    return keys;
}

enum class Found
{
    Nothing,
    Ours,
    Foreign,
};

struct Entry
{
    Found found = Found::Nothing;
    QHash<QString, QString> keys;
};

Entry readEntry(const QString& path, const QString& installed)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) // a dangling link names nothing either
        return {};
    QFile file(path);
    // Whatever cannot be read (a folder, a file of another user) is somebody else's.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return {Found::Foreign, {}};
    Entry entry;
    entry.keys = entryKeys(file.read(1 << 16));
    const bool ours =
        entry.keys.value(kMarkerKey) == QLatin1String("true") ||
        entry.keys.value(QStringLiteral("Exec")) == desktopExecValue(installed, kArguments);
    entry.found = ours ? Found::Ours : Found::Foreign;
    return entry;
}

Platform::Error<Failure> failure(Failure kind)
{
    switch (kind) {
    case Failure::NoConfigFolder:
        return {kind, QStringLiteral("the configuration folder is unknown")};
    case Failure::NotInstalled:
        return {kind, QStringLiteral("the installed client is missing")};
    case Failure::ForeignEntry:
        return {kind, QStringLiteral("an entry of that name that is not ours is in the way")};
    case Failure::NotWritten:
        break;
    }
    return {kind, QStringLiteral("the entry could not be written or removed")};
}

} // namespace

QString entryPath()
{
    const QString config = Platform::configFolder();
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/autostart/") + clientShortcutName();
}

bool isEnabled(const QString& runningPath)
{
    const QString installed = installedExecutable(runningPath);
    const Entry entry = readEntry(entryPath(), installed);
    // Desktops switch an entry off in place rather than remove it.
    return entry.found == Found::Ours &&
           entry.keys.value(QStringLiteral("Exec")) == desktopExecValue(installed, kArguments) &&
           entry.keys.value(QStringLiteral("Hidden")) != QLatin1String("true") &&
           entry.keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false");
}

Outcome enable(const QString& runningPath)
{
    const QString path = entryPath();
    if (path.isEmpty())
        return failure(Failure::NoConfigFolder);
    const QString installed = installedExecutable(runningPath);
    if (Platform::appDataFolder().isEmpty() || !QFileInfo(installed).isFile())
        return failure(Failure::NotInstalled);
    if (readEntry(path, installed).found == Found::Foreign)
        return failure(Failure::ForeignEntry);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return failure(Failure::NotWritten);
    // A link in its place is dropped, not written through: it may lead to anybody's file.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return failure(Failure::NotWritten);

    const QString name = QFileInfo(clientShortcutName()).completeBaseName();
    const QByteArray text =
        (desktopEntryText(name, installed, kArguments, clientIconPath(installed)) + kMarkerKey +
         QStringLiteral("=true\n"))
            .toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return failure(Failure::NotWritten);
    return {};
}

Outcome disable(const QString& runningPath)
{
    const QString path = entryPath();
    if (path.isEmpty())
        return failure(Failure::NoConfigFolder);
    if (readEntry(path, installedExecutable(runningPath)).found != Found::Ours)
        return {};
    // A link goes as itself, never what it leads to.
    if (!QFile::remove(path))
        return failure(Failure::NotWritten);
    return {};
}

} // namespace Autostart
