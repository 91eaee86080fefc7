#include "app/uninstallrequest.h"

#include "platform/filecopy.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "res/strings.h"

#include <QDir>
#include <QFileInfo>

void requestUninstall(const Asker& asker)
{
    if (asker(nullptr, Texts::uninstallTitle(), Texts::confirmUninstall()) ==
        SkinMessageBox::Answer::Cancel)
        return;

    const QString running = Platform::executablePath();
    const QString appData = Platform::appDataFolder();
    const QString cache = appData + QStringLiteral("/cache");
    if (!QFileInfo::exists(cache))
        QDir().mkdir(cache);
    // The table's name keeps its text; only the separators become this system's.
    QString temporary = Texts::temporaryUninstallerName();
    temporary.replace(u'\\', u'/');
    temporary.prepend(appData);

    if (!Platform::copyFileOver(running, temporary))
        return;
    // A copy that cannot start removes nothing, silently, as a refused copy does.
    static_cast<void>(Platform::startProcess(temporary, QStringLiteral("-u ") + running));
}
