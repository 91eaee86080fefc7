#include "install/installrecords.h"

#include "platform/filetree.h"
#include "platform/folderlock.h"
#include "platform/folders.h"
#include "res/strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace InstallRecords {
namespace {

const QString kPath = QStringLiteral("Path");
const QString kDisplayName = QStringLiteral("DisplayName");
const QString kPublisher = QStringLiteral("Publisher");
const QString kUninstallString = QStringLiteral("UninstallString");

// The settings key the application object sets as its organisation.
QString organisation()
{
    const QString name = QCoreApplication::organizationName();
    return name.isEmpty() ? Texts::settingsKey() : name;
}

// The file QSettings' scope keeps for `application` of the organisation below `folder`.
QString scopeFile(const QString& folder, const QString& application)
{
    if (folder.isEmpty())
        return {};
    return folder + u'/' + organisation() + u'/' + application + QStringLiteral(".ini");
}

std::optional<UninstallValues> readEntry(QSettings& settings)
{
    settings.beginGroup(Texts::uninstallEntryName());
    std::optional<UninstallValues> values;
    if (settings.contains(kPath)) {
        values = UninstallValues{
            settings.value(kPath).toString(), settings.value(kDisplayName).toString(),
            settings.value(kPublisher).toString(), settings.value(kUninstallString).toString()};
    }
    settings.endGroup();
    return values;
}

// Sets the four values in one group; they reach the file together, at the next sync.
void putEntry(QSettings& settings, const UninstallValues& values)
{
    settings.beginGroup(Texts::uninstallEntryName());
    settings.setValue(kPath, values.path);
    settings.setValue(kDisplayName, values.displayName);
    settings.setValue(kPublisher, values.publisher);
    settings.setValue(kUninstallString, values.uninstallString);
    settings.endGroup();
}

bool synced(QSettings& settings)
{
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace

QString userFolder()
{
    const QString config = Platform::configFolder();
    return config.isEmpty() ? QString() : config + u'/' + organisation();
}

QString profileFile(const QString& application)
{
    return scopeFile(Platform::configFolder(), application);
}

QString uninstallListFile()
{
    return scopeFile(Platform::systemConfigFolder(), QStringLiteral("uninstall"));
}

std::optional<UninstallValues> uninstallEntry()
{
    const QString file = uninstallListFile();
    if (file.isEmpty())
        return std::nullopt;
    QSettings list(file, QSettings::IniFormat);
    return readEntry(list);
}

bool createUninstallEntry(const UninstallValues& values)
{
    const QString file = uninstallListFile();
    if (file.isEmpty())
        return false;
    // An ordinary user can neither make the folder in the machine's configuration nor write in
    // it: nothing is written, and the installation goes on without the entry.
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    // From the look to the write one process at a time, so that of two first starts at once only
    // one writes the entry and the other finds it.
    const Platform::FolderLock lock(folder);
    QSettings list(file, QSettings::IniFormat);
    if (readEntry(list))
        return false;
    putEntry(list, values);
    return synced(list);
}

std::optional<UninstallValues> profileCopy(const QString& application)
{
    const QString file = profileFile(application);
    if (file.isEmpty())
        return std::nullopt;
    QSettings profile(file, QSettings::IniFormat);
    return readEntry(profile);
}

bool writeProfileCopy(const QString& application, const UninstallValues& values)
{
    const QString file = profileFile(application);
    if (file.isEmpty())
        return false;
    QSettings profile(file, QSettings::IniFormat);
    putEntry(profile, values);
    return synced(profile);
}

bool removeUserRecords()
{
    const QString folder = userFolder();
    if (folder.isEmpty())
        return false;
    // Not followed through a link: a dotfile manager's link to the folder goes, what it points
    // to stays.
    const bool removedFolder = Platform::removeTree(folder);
    const bool removedFile = Platform::removeTree(folder + QStringLiteral(".ini"));
    return removedFolder || removedFile;
}

} // namespace InstallRecords
