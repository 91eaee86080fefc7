#include "install/installpaths.h"

#include "platform/folders.h"
#include "res/strings.h"
#include "settings/decimal.h"

using Res::loadString;

QString InstallRoot()
{
    return Platform::appDataFolder() + u'/' + loadString(Res::IDS_MAKER_ID) +
           loadString(Res::IDS_GAME_ID);
}

QString InstallFolder()
{
    return InstallRoot() + u'/' + loadString(Res::IDS_GAME_ID);
}

QString InstalledFileName(const QString& runningName)
{
    QString name = runningName;
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'_';
    }
    return name;
}

QString DesktopShortcutName()
{
    return loadString(Res::IDS_PUBLISHER) + u"《" + loadString(Res::IDS_GAME_NAME) + u"》" +
           loadString(Res::IDS_EMPTY_500) + u".desktop";
}

QString ClientShortcutName()
{
    return u"《" + loadString(Res::IDS_GAME_NAME) + u"》" + loadString(Res::IDS_EMPTY_500) +
           u".desktop";
}

QString UninstallShortcutName()
{
    return loadString(Res::IDS_UNINSTALL_SHORTCUT) + u".desktop";
}

QString MakerMenuFolder(const QString& programsFolder)
{
    return programsFolder + u'/' + loadString(Res::IDS_MAKER_NAME);
}

QString GameMenuFolder(const QString& programsFolder)
{
    return MakerMenuFolder(programsFolder) + u'/' + loadString(Res::IDS_GAME_NAME);
}

int VersionNumber(const QString& versionText)
{
    QString digits = versionText;
    digits.remove(u'.');
    return toDecimalInt(digits);
}
