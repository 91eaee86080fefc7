#include "install/ensureinstalled.h"

#include "install/defaultfiles.h"
#include "install/earlierrecords.h"
#include "install/httpget.h"
#include "install/installpaths.h"
#include "install/installrecords.h"
#include "install/logcategory.h"
#include "install/shortcut.h"
#include "platform/filecopy.h"
#include "platform/filetree.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "res/resources.h"
#include "res/strings.h"
#include "settings/decimal.h"
#include "settings/settings.h"
#include "update/fileversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

void makeFolder(const QString& path)
{
    if (!QFileInfo::exists(path))
        QDir().mkdir(path);
}

// The profile copy follows the installed executable; the four values are written together, so
// a start cut short leaves either all or none of them.
void updateProfileCopy(const InstallRecords::UninstallValues& values)
{
    const QString application = QCoreApplication::applicationName();
    const std::optional<InstallRecords::UninstallValues> copy =
        InstallRecords::profileCopy(application);
    if (copy && copy->path == values.path)
        return;
    InstallRecords::writeProfileCopy(application, values);
}

void firstStart()
{
    if (Settings::number(Settings::kFirstStart) == 0)
        return;
    const auto done = [] {
        Settings::setNumber(Settings::kFirstStart, 0);
    };
    const QString notifyUrl = Texts::installNotifyAddress();
    if (notifyUrl.isEmpty()) {
        done();
        return;
    }
    // Marked done once the notice has gone out (or failed), as a start cut short during it
    // notifies again next time. The launcher goes on meanwhile.
    auto* notice = new HttpGet(notifyUrl, QCoreApplication::instance());
    QObject::connect(notice, &HttpGet::finished, notice, [notice, done] {
        done();
        notice->deleteLater();
    });
}

// Whether `path` is a real folder of ours; when not, says so on the debug sink.
bool isOwnFolder(const QString& path, const char* what)
{
    if (Platform::isOwnFolder(path))
        return true;
    qCWarning(lcInstall).noquote()
        << QStringLiteral("installation: nothing written into the %1 %2, which is "
                          "not a folder of ours (a link, or missing)")
               .arg(QLatin1String(what), path);
    return false;
}

// Writes picture 273 where the entries for `installedExe` look for its icon, unless it is there
// already: the executable carries its icon, but desktops read icons only from files.
void writeClientIcon(const QString& installedExe)
{
    const QByteArray icon = Res::loadResource(Res::Kind::DesktopIcon, Res::IDI_MAIN_ICON);
    const QString path = clientIconPath(installedExe);
    if (icon.isEmpty())
        return;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.size() == icon.size() &&
        existing.readAll() == icon) {
        return;
    }
    existing.close();
    makeFolder(QFileInfo(path).path());
    if (!isOwnFolder(QFileInfo(path).path(), "res folder"))
        return;
    // Replaced in one step: a desktop reading it meanwhile sees the old picture or the new one.
    // A link in its place is dropped first, as the save would write through it.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(icon) == icon.size())
        file.commit();
}

} // namespace

void ensureInstalled()
{
    const QString appData = Platform::appDataFolder();
    const QString running = Platform::executablePath();
    // The system cannot name the running file (a folder deeper than the path limit, a file
    // deleted while it runs): there is nothing to copy, and entries would name the install
    // folder itself.
    if (running.isEmpty() || !QFileInfo(running).isFile()) {
        qCWarning(lcInstall).noquote()
            << QStringLiteral("installation skipped: the path of the running executable is "
                              "unknown (%1)")
                   .arg(running);
        return;
    }

    // A fresh account may not have its data folder yet; everything below it is one level each.
    QDir().mkpath(appData);
    const QString installRoot = ::installRoot();
    const QString installFolder = ::installFolder();
    makeFolder(installRoot);
    makeFolder(installFolder);
    // Written into only when both are real folders of ours: through a link, the default files
    // and the executable would replace files in whatever folder it names.
    const bool ownInstallFolder =
        isOwnFolder(installRoot, "install root") && isOwnFolder(installFolder, "install folder");
    // The per-user data folder too, so that the settings markers and the update log persist.
    const QString userData = userDataFolder();
    makeFolder(QDir::cleanPath(userData + QStringLiteral("..")));
    makeFolder(userData);
    makeFolder(userData + QStringLiteral("res"));

    if (ownInstallFolder)
        extractDefaultFiles(installFolder);

    const QString installedExe = installedExecutable(running);
    if (ownInstallFolder)
        writeClientIcon(installedExe);

    // An entry that cannot be written is gone without, silently: the client runs all the same.
    if (const std::optional<QString> desktop = desktopFolder()) {
        const QString name = desktopShortcutName();
        if (!QFileInfo::exists(*desktop + u'/' + name) &&
            toDecimalInt(Texts::desktopShortcutSwitch()) != 0) {
            static_cast<void>(
                createShortcut(installedExe, QStringLiteral("1"), *desktop, name, false));
        }
    }

    if (const Platform::Result<QString> programs = programsFolder()) {
        const QString maker = makerMenuFolder(*programs);
        const QString menu = gameMenuFolder(*programs);
        makeFolder(maker);
        makeFolder(menu);
        if (isOwnFolder(maker, "menu folder") && isOwnFolder(menu, "menu folder")) {
            static_cast<void>(createShortcut(installedExe, QStringLiteral("1"), menu,
                                             clientShortcutName(), false));
            static_cast<void>(createShortcut(installedExe, QStringLiteral("-u"), menu,
                                             uninstallShortcutName(), true));
        }
    }

    const int installedVersion = versionNumber(fileVersionText(installedExe));
    const int runningVersion = versionNumber(fileVersionText(running));

    const InstallRecords::UninstallValues values{
        installedExe, Texts::gameName(), Texts::publisher(), installedExe + QStringLiteral(" -u")};
    // What an earlier version recorded counts as recorded: its entry is not written again.
    moveEarlierRecords();
    // Written once; an ordinary user cannot write the machine's list, and goes without.
    InstallRecords::createUninstallEntry(values);
    updateProfileCopy(values);

    if (installedVersion == 0 || installedVersion < runningVersion) {
        // Refused while the installed copy runs, and for the running file itself: silently, the
        // installed copy then stays as it is.
        if (ownInstallFolder)
            static_cast<void>(Platform::copyFileOver(running, installedExe));
        firstStart();
    }
}
