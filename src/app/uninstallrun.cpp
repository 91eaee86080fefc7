#include "app/uninstallrun.h"

#include "install/autostart.h"
#include "install/installpaths.h"
#include "install/installrecords.h"
#include "install/shortcut.h"
#include "platform/filetree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool isFolderEmpty(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return true;
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .isEmpty();
}

namespace {

// Exact comparison: on a file system that tells case apart, a folder that differs only in case
// is somebody else's. The running executable's path has its links resolved, so the install
// folder counts too when both resolve to the same folder.
bool isInstallFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString installFolder = ::installFolder();
    if (folder == installFolder)
        return true;
    const QString resolved = QFileInfo(installFolder).canonicalFilePath();
    return !resolved.isEmpty() && resolved == QFileInfo(folder).canonicalFilePath();
}

// Every failure of the uninstall run is ignored: what cannot go stays, and the rest goes.
void removeQuietly(const QString& path)
{
    static_cast<void>(removePathAndNotify(path));
}

} // namespace

void runUninstall(const QString& installedExe)
{
    const qsizetype cut = installedExe.lastIndexOf(u'/');
    const QString exeFolder = installedExe.left(qMax<qsizetype>(0, cut));
    const QString exeName = installedExe.mid(cut + 1);
    const bool isInstallation = isInstallFolder(exeFolder);
    // What goes is named from the install folder itself, never from the path given: that may
    // reach it through a link, and its parent is then some folder of the user's.
    const QString installRoot = ::installRoot();
    const QString installFolder = ::installFolder();
    // Entered only when both are real folders of ours: a link in their place leads to somebody
    // else's folder, and goes with the install root as a link.
    const bool enterInstallFolder = isInstallation && Platform::isOwnFolder(installRoot) &&
                                    Platform::isOwnFolder(installFolder);

    if (const std::optional<QString> desktop = desktopFolder())
        removeQuietly(*desktop + u'/' + desktopShortcutName());

    const Platform::Result<QString> programs = programsFolder();
    const bool haveMenu = programs.ok();
    const QString gameMenu = haveMenu ? gameMenuFolder(*programs) : QString();
    // The menu folders are ours as well: entries are only taken out of real ones.
    if (haveMenu && Platform::isOwnFolder(makerMenuFolder(*programs)) &&
        Platform::isOwnFolder(gameMenu)) {
        removeQuietly(gameMenu + u'/' + uninstallShortcutName());
        removeQuietly(gameMenu + u'/' + clientShortcutName());
    }
    // Ignored like every other failure here.
    static_cast<void>(Autostart::disable(installedExe));

    if (enterInstallFolder) {
        const QString installed = installFolder + u'/' + exeName;
        if (!exeName.isEmpty() && exeName != QLatin1String(".") && exeName != QLatin1String("..") &&
            QFileInfo::exists(installed)) {
            QFile::remove(installed);
        }
        removeQuietly(installFolder + QStringLiteral("/res"));
    }

    if (haveMenu) {
        if (isFolderEmpty(gameMenu))
            removeQuietly(gameMenu);
        const QString makerMenu = makerMenuFolder(*programs);
        if (isFolderEmpty(makerMenu))
            removeQuietly(makerMenu);
    }

    if (isInstallation)
        removeQuietly(installRoot);

    InstallRecords::removeUserRecords();
}
