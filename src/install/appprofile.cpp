#include "install/appprofile.h"

#include "platform/registry.h"
#include "res/strings.h"

#include <QCoreApplication>

using namespace Platform::Registry;

QString profileKeyPath()
{
    QString key = QCoreApplication::organizationName();
    if (key.isEmpty())
        key = Texts::settingsKey();
    return QStringLiteral("Software\\") + key + u'\\' + QCoreApplication::applicationName();
}

QString readProfileString(const QString& section, const QString& entry, const QString& defaultValue)
{
    const Key key = Key::open(Hive::CurrentUser, profileKeyPath() + u'\\' + section, Access::Read);
    // An entry with no stored value gives `defaultValue`.
    return key.value(entry).value_or(defaultValue);
}

bool writeProfileString(const QString& section, const QString& entry, const QString& value)
{
    return createKey(Hive::CurrentUser, profileKeyPath() + u'\\' + section).setValue(entry, value);
}
