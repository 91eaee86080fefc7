#pragma once

#include "platform/result.h"

#include <QString>

// The freedesktop autostart entry that starts the installed client with the player's desktop.
// It has the client's menu entry's file name and lines, so that a desktop's own "start with the
// session" copy of the menu entry and ours are one file, never two starts.
namespace Autostart {

enum class Failure
{
    NoConfigFolder, // the system names no configuration folder (or not in UTF-8 text)
    NotInstalled,   // there is no installed client to start
    ForeignEntry,   // a file of the entry's name that is not ours is in the way; it stays
    NotWritten,     // the folder or the entry could not be written or removed
};

using Outcome = Platform::Result<void, Failure>;

// $XDG_CONFIG_HOME/autostart/ and the client's menu entry's file name; empty when there is no
// configuration folder.
QString entryPath();

// Whether an entry of ours is there that starts the installed copy of `runningPath` (see
// installedExecutable), and that the desktop has not switched off.
bool isEnabled(const QString& runningPath);

// Writes the entry for the installed copy of `runningPath`, which must exist, replacing an entry
// of ours in one step. The autostart folder is created when missing.
Outcome enable(const QString& runningPath);

// Removes the entry when it is ours: written by this client, or a copy of the client's menu
// entry for the installed copy of `runningPath`. Anything else of that name stays and counts as
// none of ours (and the call succeeds).
Outcome disable(const QString& runningPath);

} // namespace Autostart
