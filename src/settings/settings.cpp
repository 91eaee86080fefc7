#include "settings/settings.h"

#include "platform/folders.h"
#include "platform/profile.h"
#include "res/strings.h"
#include "settings/decimal.h"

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

namespace Settings {
namespace {

void store(const Entry& entry, const QString& key, const QString& value)
{
    // Silent by design: into a missing folder the write is simply lost.
    Platform::Profile::writeString(settingsFilePath(), entry.section.toString(), key, value);
}

} // namespace

QString storedText(const Entry& entry, const QString& freeKey)
{
    const QString key = entry.key.isEmpty() ? freeKey : entry.key.toString();
    if (key.isEmpty())
        return entry.byDefault.toString();
    return Platform::Profile::readString(settingsFilePath(), entry.section.toString(), key,
                                         entry.byDefault.toString());
}

QString text(TextKey key)
{
    return storedText(key.entry);
}

qint32 number(NumberKey key)
{
    return toDecimalInt(storedText(key.entry));
}

bool isOn(SwitchKey key)
{
    return toDecimalInt(storedText(key.entry)) != 0;
}

void setText(TextKey key, const QString& value)
{
    store(key.entry, key.entry.key.toString(), value);
}

void setNumber(NumberKey key, qint32 value)
{
    store(key.entry, key.entry.key.toString(), QString::number(value));
}

void setOn(SwitchKey key, bool on)
{
    store(key.entry, key.entry.key.toString(), on ? QStringLiteral("1") : QStringLiteral("0"));
}

QString text(FreeKeys<Type::Text> section, const QString& key)
{
    return storedText(section.entry, key);
}

void setText(FreeKeys<Type::Text> section, const QString& key, const QString& value)
{
    if (!key.isEmpty())
        store(section.entry, key, value);
}

} // namespace Settings
