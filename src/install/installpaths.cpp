#include "install/installpaths.h"

#include "platform/folders.h"
#include "res/strings.h"
#include "settings/decimal.h"

#include <QFileInfo>

QString installRoot()
{
    return Platform::appDataFolder() + u'/' + Texts::makerId() + Texts::gameId();
}

QString installFolder()
{
    return installRoot() + u'/' + Texts::gameId();
}

QString installedExecutable(const QString& runningPath)
{
    return installFolder() + u'/' + installedFileName(QFileInfo(runningPath).fileName());
}

QString installedFileName(const QString& runningName)
{
    QString name = runningName;
    // One character replaces one, so the length stays the same: "a", a tab and "b" become "a_b".
    // Spaces pass unchanged.
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'_';
    }
    return name;
}

QString desktopShortcutName()
{
    return Texts::publisher() + u"《" + Texts::gameName() + u"》" + Texts::shortcutNameSuffix() +
           u".desktop";
}

QString clientShortcutName()
{
    return u"《" + Texts::gameName() + u"》" + Texts::shortcutNameSuffix() + u".desktop";
}

QString uninstallShortcutName()
{
    return Texts::uninstallShortcutName() + u".desktop";
}

QString makerMenuFolder(const QString& programsFolder)
{
    return programsFolder + u'/' + Texts::makerName();
}

QString gameMenuFolder(const QString& programsFolder)
{
    return makerMenuFolder(programsFolder) + u'/' + Texts::gameName();
}

QString clientDesktopFileId()
{
    QString id = gameMenuFolder(QString()).mid(1) + u'/' + clientShortcutName();
    id.replace(u'/', u'-');
    id.chop(qsizetype(sizeof(".desktop") - 1));
    return id;
}

QString clientIconThemeName()
{
    return QStringLiteral(CORVALIN_ICON_NAME);
}

int versionNumber(const QString& versionText)
{
    QString digits = versionText;
    // The dots go first, so that toDecimalInt gets one run of digits.
    digits.remove(u'.');
    return toDecimalInt(digits);
}
