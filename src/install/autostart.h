#pragma once

#include <QString>

// The freedesktop autostart entry that starts the installed client with the player's desktop.
namespace Autostart {

// $XDG_CONFIG_HOME/autostart/ and the entry's file name; empty when there is no config folder.
QString entryPath();

// Whether the entry is there.
bool isEnabled();

// Writes the entry for the installed copy of `runningPath` (see installedExecutable); true when
// it was saved.
bool enable(const QString& runningPath);

// Removes the entry; true when none is left.
bool disable();

} // namespace Autostart
