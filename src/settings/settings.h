#pragma once

#include <QString>
#include <QStringView>

#include <array>

// The per-user data folder and the settings file inside it.

// APPDATA/tervox/corval/ with its trailing separator. Computed on the first call and kept for the
// life of the process (recomputed only while the kept value is empty). Safe from any thread.
QString userDataFolder();

// Path of the settings file, as every read and write builds it.
QString settingsFilePath();

// Every key the client reads or writes in the settings file is an entry of one table: its
// section, its name, the type of its value and the text an absent one reads as. The accessors
// take only entries of the table, typed: a switch is read as a switch, a number as a number; a
// name or a type the table does not give does not compile.
//
// The file is a profile file as the maker's tools and the player keep it (platform/profile.h): a
// write changes only its own line, a read changes nothing, a missing file, section or key reads
// as the entry's default, and a write into a missing folder is lost without a word. Values have
// no length limit; versions before this one cut every value read at 259 characters, the size of
// a buffer on another platform.
namespace Settings {

enum class Type
{
    Text,   // read as it stands
    Number, // decimal, with the C run-time's rules (settings/decimal.h)
    Switch  // a number: 0 is off, anything else on; written as 0 or 1
};

struct Entry
{
    QStringView section;
    QStringView key; // empty: the section's keys are free, each named by its caller
    Type type;
    QStringView byDefault;
};

// The key table.
inline constexpr std::array kTable{
    // 1001 once the default files are unpacked into the install folder; else they are again.
    Entry{u"Setting", u"start", Type::Number, u"-1"},
    // Non-zero until the first start after an installation has done its one-time work.
    Entry{u"Start", u"firststart", Type::Number, u"0"},
    Entry{u"Setting", u"soundoff", Type::Switch, u"0"},
    Entry{u"Setting", u"autostart", Type::Switch, u"0"},
    // The player's keys, in Qt's portable key text.
    Entry{u"Setting", u"screentoggle", Type::Text, u"F10"},
    Entry{u"Setting", u"fullscreen", Type::Text, u"F11"},
    Entry{u"Setting", u"screenshots", Type::Text, u"Ctrl+Shift+A"},
    // Host names, comma-separated, whose sites count as the maker's besides the portal's.
    Entry{u"Setting", u"trustedsites", Type::Text, u""},
    // <host>=<percent>: the page zoom of each game site, judged by its reader.
    Entry{u"Zoom", u"", Type::Text, u""},
};

// An entry of the table with one key, as the accessors of its type take it.
template <Type T> struct Key final
{
    Entry entry;
};

// An entry of the table for a section of free keys, each with the entry's type and default.
template <Type T> struct FreeKeys final
{
    Entry entry;
};

using TextKey = Key<Type::Text>;
using NumberKey = Key<Type::Number>;
using SwitchKey = Key<Type::Switch>;

namespace Detail {

consteval bool sameName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// The table's entry of `section` and `key` with type `type`; anything else does not compile.
consteval Entry tableEntry(QStringView section, QStringView key, Type type)
{
    for (const Entry& entry : kTable) {
        if (sameName(entry.section, section) && sameName(entry.key, key)) {
            if (entry.type != type)
                throw "the key table gives this key another type";
            return entry;
        }
    }
    throw "not a key of the key table";
}

} // namespace Detail

template <Type T> consteval Key<T> key(QStringView section, QStringView name)
{
    if (name.isEmpty())
        throw "a section of free keys is not one key";
    return {Detail::tableEntry(section, name, T)};
}

template <Type T> consteval FreeKeys<T> freeKeys(QStringView section)
{
    return {Detail::tableEntry(section, {}, T)};
}

// The entries by name, for the accessors.
inline constexpr NumberKey kDefaultFilesUnpacked = key<Type::Number>(u"Setting", u"start");
inline constexpr NumberKey kFirstStart = key<Type::Number>(u"Start", u"firststart");
inline constexpr SwitchKey kSoundOff = key<Type::Switch>(u"Setting", u"soundoff");
inline constexpr SwitchKey kAutostart = key<Type::Switch>(u"Setting", u"autostart");
inline constexpr TextKey kBossKey = key<Type::Text>(u"Setting", u"screentoggle");
inline constexpr TextKey kFullScreenKey = key<Type::Text>(u"Setting", u"fullscreen");
inline constexpr TextKey kScreenshotKey = key<Type::Text>(u"Setting", u"screenshots");
inline constexpr TextKey kTrustedSites = key<Type::Text>(u"Setting", u"trustedsites");
inline constexpr FreeKeys<Type::Text> kZoom = freeKeys<Type::Text>(u"Zoom");

QString text(TextKey key);
qint32 number(NumberKey key);
bool isOn(SwitchKey key);
void setText(TextKey key, const QString& value);
void setNumber(NumberKey key, qint32 value);
void setOn(SwitchKey key, bool on);

// A free key of a section; an empty name reads as the default and is never written.
QString text(FreeKeys<Type::Text> section, const QString& key);
void setText(FreeKeys<Type::Text> section, const QString& key, const QString& value);

// The text an entry holds in the file, or its default (`freeKey` names the key of a section of
// free keys). What the typed accessors read, before their type's reading.
QString storedText(const Entry& entry, const QString& freeKey = {});

} // namespace Settings
