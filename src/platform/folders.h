#pragma once

#include <QString>

namespace Platform {

// Roaming per-user application data: $XDG_DATA_HOME, else ~/.local/share. No trailing separator.
QString appDataFolder();

// Per-user configuration: $XDG_CONFIG_HOME, else ~/.config. No trailing separator.
QString configFolder();

// The user's desktop folder as the XDG user-dirs configuration names it, else ~/Desktop.
QString desktopFolder();

// Where per-user application launchers live: $XDG_DATA_HOME/applications.
QString programsFolder();

} // namespace Platform
