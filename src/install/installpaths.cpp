#include "install/installpaths.h"

#include "platform/folders.h"
#include "res/strings.h"
#include "settings/decimal.h"

#include <QFileInfo>

using Res::loadString;

QString installRoot()
{
    return Platform::appDataFolder() + u'/' + loadString(Res::IDS_MAKER_ID) +
           loadString(Res::IDS_GAME_ID);
}

QString installFolder()
{
    return installRoot() + u'/' + loadString(Res::IDS_GAME_ID);
}

QString installedExecutable(const QString& runningPath)
{
    return installFolder() + u'/' + installedFileName(QFileInfo(runningPath).fileName());
}

QString installedFileName(const QString& runningName)
{
    QString name = runningName;
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'_';
    }
    return name;
}

QString desktopShortcutName()
{
    return loadString(Res::IDS_PUBLISHER) + u"《" + loadString(Res::IDS_GAME_NAME) + u"》" +
           loadString(Res::IDS_EMPTY_500) + u".desktop";
}

QString clientShortcutName()
{
    return u"《" + loadString(Res::IDS_GAME_NAME) + u"》" + loadString(Res::IDS_EMPTY_500) +
           u".desktop";
}

QString uninstallShortcutName()
{
    return loadString(Res::IDS_UNINSTALL_SHORTCUT) + u".desktop";
}

QString makerMenuFolder(const QString& programsFolder)
{
    return programsFolder + u'/' + loadString(Res::IDS_MAKER_NAME);
}

QString gameMenuFolder(const QString& programsFolder)
{
    return makerMenuFolder(programsFolder) + u'/' + loadString(Res::IDS_GAME_NAME);
}

int versionNumber(const QString& versionText)
{
    QString digits = versionText;
    digits.remove(u'.');
    return toDecimalInt(digits);
}
