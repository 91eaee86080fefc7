#include "platform/registry.h"

#include "platform/filetree.h"
#include "platform/folderlock.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Registry {
namespace {

const QString kValuesFile = QStringLiteral(".values");

QStringList splitPath(const QString& path)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    return path.split(separators, Qt::SkipEmptyParts);
}

bool validName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(u'.');
}

// The key path without its leading "Software", or nothing when the path is outside that branch
// or names a key the store cannot hold.
std::optional<QStringList> belowSoftware(const QString& path)
{
    QStringList parts = splitPath(path);
    if (parts.isEmpty() || parts.first().compare(u"Software", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    parts.removeFirst();
    for (const QString& part : parts) {
        if (!validName(part))
            return std::nullopt;
    }
    return parts;
}

bool sameParts(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].compare(b[i], Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

// Keys a real system always has, below "Software".
bool isPredefined(Hive hive, const QStringList& parts)
{
    static const QStringList uninstallList =
        splitPath(QStringLiteral("Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    return hive == Hive::LocalMachine && sameParts(parts, uninstallList);
}

// The folder of subkey `name` of `parent`, matched regardless of case; empty when missing.
QString childFolder(const QString& parent, const QString& name)
{
    const QString exact = parent + u'/' + name;
    if (QFileInfo(exact).isDir())
        return exact;
    const QStringList entries = QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return parent + u'/' + entry;
    }
    return {};
}

// Walks `parts` below `base`; with `create`, missing keys are made. Empty on failure.
QString resolve(const QString& base, const QStringList& parts, bool create, bool* createdLast)
{
    if (createdLast)
        *createdLast = false;
    if (base.isEmpty())
        return {}; // a hive whose folder cannot be named
    QString folder = base;
    if (create && !QDir().mkpath(folder))
        return {};
    if (!QFileInfo(folder).isDir())
        return {};
    for (const QString& part : parts) {
        QString next = childFolder(folder, part);
        bool created = false;
        if (next.isEmpty()) {
            if (!create)
                return {};
            // Another process may be making the same key (in any spelling of its name) right
            // now: the look and the making take turns, and the one that comes second opens it.
            const FolderLock lock(folder);
            next = childFolder(folder, part);
            if (next.isEmpty()) {
                next = folder + u'/' + part;
                if (::mkdir(QFile::encodeName(next).constData(), 0777) == 0)
                    created = true;
                else if (errno != EEXIST || !QFileInfo(next).isDir())
                    return {};
            }
        }
        if (createdLast)
            *createdLast = created;
        folder = next;
    }
    return folder;
}

bool writable(const QString& folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QJsonObject readValues(const QString& folder)
{
    QFile file(folder + u'/' + kValuesFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool writeValues(const QString& folder, const QJsonObject& values)
{
    QSaveFile file(folder + u'/' + kValuesFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(values).toJson(QJsonDocument::Indented));
    return file.commit();
}

// The stored spelling of value `name`, or `name` itself when there is none yet.
QString storedName(const QJsonObject& values, const QString& name)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return name;
}

} // namespace

QString softwareFolder(Hive hive)
{
    if (hive == Hive::CurrentUser)
        return configFolder();
    const QByteArray raw = qgetenv("CORVALIN_MACHINE_DIR");
    if (!raw.isEmpty()) {
        // Not UTF-8 text: no path here names it, and the hive stays closed.
        const std::optional<QString> machine = pathFromBytes(raw);
        if (!machine)
            return {};
        if (QDir::isAbsolutePath(*machine))
            return QDir::cleanPath(*machine);
    }
    return QStringLiteral("/var/lib/corvalin/registry");
}

Key Key::open(Hive hive, const QString& path, Access access)
{
    const std::optional<QStringList> parts = belowSoftware(path);
    if (!parts)
        return {};
    const QString folder =
        resolve(softwareFolder(hive), *parts, isPredefined(hive, *parts), nullptr);
    if (folder.isEmpty())
        return {};
    const bool canWrite = writable(folder);
    if (access == Access::Write && !canWrite)
        return {};
    return Key(folder, access == Access::Write);
}

Key Key::create(const QString& subPath, Disposition* disposition) const
{
    if (!isValid() || !m_writable)
        return {};
    const QStringList parts = splitPath(subPath);
    for (const QString& part : parts) {
        if (!validName(part))
            return {};
    }
    bool createdNew = false;
    const QString folder = resolve(m_folder, parts, true, &createdNew);
    if (folder.isEmpty() || !writable(folder))
        return {};
    if (disposition)
        *disposition = createdNew ? Disposition::CreatedNew : Disposition::OpenedExisting;
    return Key(folder, true);
}

std::optional<QString> Key::value(const QString& name) const
{
    if (!isValid())
        return std::nullopt;
    const QJsonObject values = readValues(m_folder);
    const QString stored = storedName(values, name);
    const auto it = values.constFind(stored);
    if (it == values.constEnd() || !it->isString())
        return std::nullopt;
    return it->toString();
}

bool Key::setValue(const QString& name, const QString& data) const
{
    if (!isValid() || !m_writable)
        return false;
    // Other processes may be changing other values of the key: each change, from the read to the
    // replacement of the file, takes its turn, so none undoes another.
    const FolderLock lock(m_folder);
    QJsonObject values = readValues(m_folder);
    values.insert(storedName(values, name), data);
    return writeValues(m_folder, values);
}

Key Key::createWithValues(const QString& name, const QList<std::pair<QString, QString>>& values,
                          Disposition* disposition) const
{
    if (!isValid() || !m_writable || !validName(name) || splitPath(name) != QStringList{name})
        return {};
    // One creator at a time, so that two spellings of the name cannot both be made.
    const FolderLock lock(m_folder);
    if (const QString existing = childFolder(m_folder, name); !existing.isEmpty()) {
        if (disposition)
            *disposition = Disposition::OpenedExisting;
        return writable(existing) ? Key(existing, true) : Key();
    }

    // Built out of sight under a name the store ignores, then moved into place in one step.
    const QString stagingFolder = m_folder + QStringLiteral("/.new-") +
                                  QString::number(QRandomGenerator::global()->generate64(), 16);
    if (!QDir().mkdir(stagingFolder))
        return {};
    QJsonObject object;
    for (const auto& [valueName, data] : values)
        object.insert(storedName(object, valueName), data);
    const QString target = m_folder + u'/' + name;
    if (!writeValues(stagingFolder, object)) {
        QDir(stagingFolder).removeRecursively();
        return {};
    }
    if (::renameat2(AT_FDCWD, QFile::encodeName(stagingFolder).constData(), AT_FDCWD,
                    QFile::encodeName(target).constData(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        QDir(stagingFolder).removeRecursively();
        // Someone else made it first: theirs stands.
        if (error == EEXIST) {
            if (disposition)
                *disposition = Disposition::OpenedExisting;
            return Key(target, true);
        }
        return {};
    }
    if (disposition)
        *disposition = Disposition::CreatedNew;
    return Key(target, true);
}

Key createKey(Hive hive, const QString& path, Disposition* disposition)
{
    const std::optional<QStringList> parts = belowSoftware(path);
    if (!parts)
        return {};
    const QString base = softwareFolder(hive);
    if (!QDir().mkpath(base) || !writable(base))
        return {};
    return Key(base, true).create(parts->join(u'/'), disposition);
}

bool keyExists(Hive hive, const QString& path)
{
    return Key::open(hive, path, Access::Read).isValid();
}

bool deleteTree(Hive hive, const QString& path)
{
    const std::optional<QStringList> parts = belowSoftware(path);
    if (!parts || parts->isEmpty())
        return false;
    const QString folder = resolve(softwareFolder(hive), *parts, false, nullptr);
    if (folder.isEmpty())
        return false;
    // Out of sight first, so nobody opens a half-deleted key; then away with its content.
    const QFileInfo info(folder);
    const QString doomed = info.absolutePath() + QStringLiteral("/.deleted-") +
                           QString::number(QRandomGenerator::global()->generate64(), 16);
    if (!QDir().rename(folder, doomed))
        return false;
    // A key folder that is a link (a dotfile manager's, say) goes as the link: what it points to
    // is not the store's. Links below are not entered either.
    removeTree(doomed);
    return true;
}

} // namespace Platform::Registry
