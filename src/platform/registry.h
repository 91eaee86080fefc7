#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A small key/value store that stands in for the system registry. Keys are folders, written with
// "\" (or "/") between their names, which match regardless of case; each key holds named string
// values, which also match regardless of case. Only the "Software" branch of each hive is kept:
//   CurrentUser   "Software\..." lives in $XDG_CONFIG_HOME
//   LocalMachine  "Software\..." lives in the machine folder, $CORVALIN_MACHINE_DIR or
//                 /var/lib/corvalin/registry, which only an administrator can write
// Key names may not start with "." (the store keeps its own files under such names).
// Every write replaces the values file atomically, so a reader never sees half of it. Writers
// take turns on a key (a lock on its folder), so values that several processes write at once are
// all kept, and a key that several create at once is created by one and opened by the others.
namespace Platform::Registry {

enum class Hive
{
    CurrentUser,
    LocalMachine
};

enum class Access
{
    Read,
    Write // fails when this user may not change the key
};

enum class Disposition
{
    CreatedNew,
    OpenedExisting
};

// Folder that holds the hive's "Software" branch; empty when it cannot be named (its path is not
// UTF-8 text), and the hive's keys then neither open nor get created.
QString softwareFolder(Hive hive);

class Key;

// Opens (creating when missing) the key at `path` for writing; `disposition` tells whether the
// key was new.
Key createKey(Hive hive, const QString& path, Disposition* disposition = nullptr);

class Key final
{
public:
    Key() = default;

    // Opens an existing key. Keys every system has (the list of installed programs) exist from
    // the first time they are opened, provided the hive's folder can hold them.
    static Key open(Hive hive, const QString& path, Access access);

    // Opens `subPath` below this key for writing, creating the missing keys on the way.
    // `disposition` tells whether the last key was new. Fails on a key opened for reading.
    Key create(const QString& subPath, Disposition* disposition = nullptr) const;

    // Creates the subkey `name` (one level) already holding `values`: the key appears with all
    // of them at once, so no reader, and no later start after a crash, finds it without them.
    // An existing key is opened and left as it is (`disposition` says which happened).
    Key createWithValues(const QString& name, const QList<std::pair<QString, QString>>& values,
                         Disposition* disposition = nullptr) const;

    bool isValid() const { return !m_folder.isEmpty(); }
    // The key's folder (for diagnostics and tests).
    const QString& folder() const { return m_folder; }

    // The value's data; nothing when the key or the value does not exist.
    std::optional<QString> value(const QString& name) const;
    bool setValue(const QString& name, const QString& data) const;

private:
    friend Key createKey(Hive hive, const QString& path, Disposition* disposition);

    Key(QString folder, bool writable)
        : m_folder(std::move(folder))
        , m_writable(writable)
    {}

    QString m_folder;
    bool m_writable = false;
};

bool keyExists(Hive hive, const QString& path);

// Deletes the key with all its subkeys and values. False when there was no such key or it could
// not be removed. The hive's "Software" key itself is never deleted.
bool deleteTree(Hive hive, const QString& path);

} // namespace Platform::Registry
