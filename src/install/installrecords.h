#pragma once

#include <QString>

#include <optional>

// What the installation records outside its folders, in QSettings INI files that only this
// program reads:
// - the list of installed programs, for the whole machine, in the system scope:
//   <system configuration>/tervoxcorval/uninstall.ini, a group per entry. Only an administrator
//   can write it: an ordinary user's installation leaves it alone.
// - the profile, per user, in the user scope: $XDG_CONFIG_HOME/tervoxcorval/<application>.ini,
//   where the installation keeps its copy of the entry. The application is the running
//   executable's file name without extension.
// "tervoxcorval" is the application's organisation (its settings key). Both files are QSettings'
// own: a write replaces the file in one step under QSettings' lock beside it, so values several
// processes write at once are all kept and a reader never sees half of a write.
namespace InstallRecords {

// An entry of the list of installed programs, and its profile copy.
struct UninstallValues
{
    QString path;
    QString displayName;
    QString publisher;
    QString uninstallString;
    bool operator==(const UninstallValues&) const = default;
};

// The organisation's folder of the user scope, and the files. Empty when the folder cannot be
// named (see Platform::configFolder and systemConfigFolder).
QString userFolder();
QString profileFile(const QString& application);
QString uninstallListFile();

// This game's entry in the list of installed programs; nothing when there is none.
std::optional<UninstallValues> uninstallEntry();
// Writes the entry unless the list holds it already: an existing entry is never updated, and of
// several processes writing it at once one does. The four values appear together. False when
// nothing was written (the entry was there, or the list cannot be written).
bool createUninstallEntry(const UninstallValues& values);

// The profile copy of the entry in `application`'s profile (the running one's is
// QCoreApplication::applicationName()); nothing when the profile has no "Path".
std::optional<UninstallValues> profileCopy(const QString& application);
// Writes all four values of the profile copy at once. False when they could not be stored.
bool writeProfileCopy(const QString& application, const UninstallValues& values);

// Removes the user scope's whole store of the organisation (every application's profile): the
// uninstallation's end. A link in its place goes as the link. False when there was none.
bool removeUserRecords();

} // namespace InstallRecords
