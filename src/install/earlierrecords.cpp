#include "install/earlierrecords.h"

#include "install/installrecords.h"
#include "platform/filetree.h"
#include "platform/folders.h"
#include "res/strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSettings>

#include <utility>

namespace {

const QString kEarlierMachineDefault = QStringLiteral("/var/lib/corvalin/registry");

// Where the earlier store kept the machine's keys: the same variable as now, another default.
QString earlierMachineFolder()
{
    const QByteArray raw = qgetenv("CORVALIN_MACHINE_DIR");
    if (!raw.isEmpty()) {
        const std::optional<QString> machine = Platform::pathFromBytes(raw);
        if (!machine)
            return {};
        if (QDir::isAbsolutePath(*machine))
            return QDir::cleanPath(*machine);
    }
    return kEarlierMachineDefault;
}

QJsonObject readValues(const QString& keyFolder)
{
    QFile file(keyFolder + QStringLiteral("/.values"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The string values of the key at `keyFolder` and of every key below it, named by their path
// below `group` ("section/value"). Names that begin with "." were the store's own unfinished
// work, and a link was never a key it made: neither is entered.
void collect(const QString& keyFolder, const QString& group,
             QList<std::pair<QString, QString>>& values)
{
    const QString prefix = group.isEmpty() ? QString() : group + u'/';
    const QJsonObject own = readValues(keyFolder);
    for (auto it = own.begin(); it != own.end(); ++it) {
        if (it->isString())
            values.append({prefix + it.key(), it->toString()});
    }
    const QStringList subkeys =
        QDir(keyFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : subkeys)
        collect(keyFolder + u'/' + name, prefix + name, values);
}

// Each application's folder below the organisation's becomes that application's profile file.
void moveProfiles()
{
    const QString folder = InstallRecords::userFolder();
    if (folder.isEmpty())
        return;
    const QStringList applications =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& application : applications) {
        const QString earlier = folder + u'/' + application;
        QList<std::pair<QString, QString>> values;
        collect(earlier, QString(), values);
        QSettings profile(InstallRecords::profileFile(application), QSettings::IniFormat);
        for (const auto& [name, value] : values)
            profile.setValue(name, value);
        profile.sync();
        if (profile.status() == QSettings::NoError)
            Platform::removeTree(earlier);
    }
}

void moveUninstallEntry()
{
    const QString root = earlierMachineFolder();
    if (root.isEmpty())
        return;
    const QString list = root + QStringLiteral("/Microsoft/Windows/CurrentVersion/Uninstall");
    const QString entry = list + u'/' + Texts::uninstallEntryName();
    const QFileInfo info(entry);
    if (!info.isDir() || info.isSymLink())
        return;
    if (!InstallRecords::uninstallEntry()) {
        const QJsonObject values = readValues(entry);
        const auto value = [&values](const char* name) {
            return values.value(QLatin1String(name)).toString();
        };
        InstallRecords::createUninstallEntry(
            {value("Path"), value("DisplayName"), value("Publisher"), value("UninstallString")});
        // Not in the list (an ordinary user cannot write it): the earlier entry stays.
        if (!InstallRecords::uninstallEntry())
            return;
    }
    if (!Platform::removeTree(entry))
        return;
    // The folders above it held nothing else; the earlier default's own go too.
    const QString top = root == kEarlierMachineDefault ? QStringLiteral("/var/lib") : root;
    for (QString folder = list; folder.size() > top.size(); folder = QFileInfo(folder).path()) {
        if (!QDir().rmdir(folder))
            break;
    }
}

} // namespace

void moveEarlierRecords()
{
    moveUninstallEntry();
    moveProfiles();
}
