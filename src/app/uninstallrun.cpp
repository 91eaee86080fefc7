#include "app/uninstallrun.h"

#include "install/installpaths.h"
#include "install/shortcut.h"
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
    const QString exeFolder = installedExe.left(qMax<qsizetype>(0, installedExe.lastIndexOf(u'/')));
    const QString parentFolder = exeFolder.left(qMax<qsizetype>(0, exeFolder.lastIndexOf(u'/')));
    const bool isInstallation = isInstallFolder(exeFolder);

    QString desktop;
    if (GetDesktopFolder(desktop))
        RemovePathAndNotify(desktop + u'/' + DesktopShortcutName());

    QString programs;
    const bool haveMenu = GetProgramsFolder(programs);
    const QString gameMenu = haveMenu ? GameMenuFolder(programs) : QString();
    if (haveMenu) {
        RemovePathAndNotify(gameMenu + u'/' + UninstallShortcutName());
        RemovePathAndNotify(gameMenu + u'/' + ClientShortcutName());
    }

    if (isInstallation) {
        if (QFileInfo::exists(installedExe))
            QFile::remove(installedExe);
        RemovePathAndNotify(exeFolder + QStringLiteral("/res"));
    }

    if (haveMenu) {
        if (IsFolderEmpty(gameMenu))
            RemovePathAndNotify(gameMenu);
        const QString makerMenu = MakerMenuFolder(programs);
        if (IsFolderEmpty(makerMenu))
            RemovePathAndNotify(makerMenu);
    }

    if (isInstallation)
        RemovePathAndNotify(parentFolder);

    Platform::Registry::deleteTree(Platform::Registry::Hive::CurrentUser,
                                   QStringLiteral("Software\\") +
                                       Res::loadString(Res::IDS_MAKER_ID) +
                                       Res::loadString(Res::IDS_GAME_ID));
}
