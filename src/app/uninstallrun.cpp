#include "app/uninstallrun.h"

#include "install/installpaths.h"
#include "install/shortcut.h"
#include "platform/filetree.h"
#include "platform/registry.h"
#include "res/strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool IsFolderEmpty(const QString& folder)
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
    const QString installFolder = InstallFolder();
    if (folder == installFolder)
        return true;
    const QString resolved = QFileInfo(installFolder).canonicalFilePath();
    return !resolved.isEmpty() && resolved == QFileInfo(folder).canonicalFilePath();
}

} // namespace

void RunUninstall(const QString& installedExe)
{
    const qsizetype cut = installedExe.lastIndexOf(u'/');
    const QString exeFolder = installedExe.left(qMax<qsizetype>(0, cut));
    const QString exeName = installedExe.mid(cut + 1);
    const bool isInstallation = isInstallFolder(exeFolder);
    // What goes is named from the install folder itself, never from the path given: that may
    // reach it through a link, and its parent is then some folder of the user's.
    const QString installRoot = InstallRoot();
    const QString installFolder = InstallFolder();
    // Entered only when both are real folders of ours: a link in their place leads to somebody
    // else's folder, and goes with the install root as a link.
    const bool enterInstallFolder = isInstallation && Platform::isOwnFolder(installRoot) &&
                                    Platform::isOwnFolder(installFolder);

    QString desktop;
    if (GetDesktopFolder(desktop))
        RemovePathAndNotify(desktop + u'/' + DesktopShortcutName());

    QString programs;
    const bool haveMenu = GetProgramsFolder(programs);
    const QString gameMenu = haveMenu ? GameMenuFolder(programs) : QString();
    // The menu folders are ours as well: entries are only taken out of real ones.
    if (haveMenu && Platform::isOwnFolder(MakerMenuFolder(programs)) &&
        Platform::isOwnFolder(gameMenu)) {
        RemovePathAndNotify(gameMenu + u'/' + UninstallShortcutName());
        RemovePathAndNotify(gameMenu + u'/' + ClientShortcutName());
    }

    if (enterInstallFolder) {
        const QString installed = installFolder + u'/' + exeName;
        if (!exeName.isEmpty() && exeName != QLatin1String(".") && exeName != QLatin1String("..") &&
            QFileInfo::exists(installed)) {
            QFile::remove(installed);
        }
        RemovePathAndNotify(installFolder + QStringLiteral("/res"));
    }

    if (haveMenu) {
        if (IsFolderEmpty(gameMenu))
            RemovePathAndNotify(gameMenu);
        const QString makerMenu = MakerMenuFolder(programs);
        if (IsFolderEmpty(makerMenu))
            RemovePathAndNotify(makerMenu);
    }

    if (isInstallation)
        RemovePathAndNotify(installRoot);

    Platform::Registry::deleteTree(Platform::Registry::Hive::CurrentUser,
                                   QStringLiteral("Software\\") +
                                       Res::loadString(Res::IDS_MAKER_ID) +
                                       Res::loadString(Res::IDS_GAME_ID));
}
