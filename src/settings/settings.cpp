#include "settings/settings.h"

#include "platform/folders.h"
#include "platform/profile.h"
#include "res/strings.h"

#include <QMutex>
#include <QMutexLocker>

QString userDataFolder()
{
    static QMutex mutex;
    static QString folder;
    QMutexLocker lock(&mutex);
    if (folder.isEmpty()) {
        // Unknown (not named in UTF-8 text) stays unknown: never a folder below another one.
        const QString appData = Platform::appDataFolder();
        if (!appData.isEmpty()) {
            folder = appData + u'/' + Texts::makerId() + u'/' + Texts::gameId() + u'/';
        }
    }
    return folder;
}

QString settingsFilePath()
{
    const QString folder = userDataFolder();
    return folder.isEmpty() ? QString() : folder + Texts::settingsFileName();
}

void readSetting(const QString& section, const QString& key, const QString& defaultValue,
                 QString& out)
{
    out = Platform::Profile::readString(settingsFilePath(), section, key, defaultValue)
              .left(kSettingBufferSize - 1);
}

void writeSetting(const QString& section, const QString& key, const QString& value)
{
    Platform::Profile::writeString(settingsFilePath(), section, key, value);
}
