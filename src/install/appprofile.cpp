#include "install/appprofile.h"

#include "platform/registry.h"
#include "res/strings.h"

#include <QCoreApplication>

using namespace Platform::Registry;

QString ProfileKeyPath()
{
    QString key = QCoreApplication::organizationName();
    if (key.isEmpty())
        key = Res::loadString(Res::IDS_MAKER_ID) + Res::loadString(Res::IDS_GAME_ID);
    return QStringLiteral("Software\\") + key + u'\\' + QCoreApplication::applicationName();
}

QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue)
{
    const Key key = Key::open(Hive::CurrentUser, ProfileKeyPath() + u'\\' + section, Access::Read);
    return key.value(entry).value_or(defaultValue);
}

bool WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    return createKey(Hive::CurrentUser, ProfileKeyPath() + u'\\' + section).setValue(entry, value);
}
