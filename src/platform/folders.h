#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Platform {

// The text of a path that the system gave in bytes (the environment, a command line, a link),
// when that text names the same file again. File names are UTF-8 text here: bytes that are not
// would come back as the name of another file, so they give nothing, and whoever asked must
// refuse the path rather than act on another.
std::optional<QString> pathFromBytes(const QByteArray& bytes);

// The folders below are empty when the system names them in bytes that are not UTF-8 text
// (see pathFromBytes): no path here would name them.

// Roaming per-user application data: $XDG_DATA_HOME, else ~/.local/share. No trailing separator.
QString appDataFolder();

// Per-user configuration: $XDG_CONFIG_HOME, else ~/.config. No trailing separator. QSettings'
// user scope keeps its INI files here.
QString configFolder();

// The machine's configuration, which only an administrator can write: the folder of QSettings'
// system scope (the XDG system configuration folder, /etc/xdg on Debian), or
// $CORVALIN_MACHINE_DIR where that holds an absolute path (tests point it at a folder of their
// own). No trailing separator.
QString systemConfigFolder();

// The user's desktop folder as the XDG user-dirs configuration names it, else ~/Desktop.
QString desktopFolder();

// The user's pictures folder as the XDG user-dirs configuration names it, else ~/Pictures.
QString picturesFolder();

// The user's download folder as the XDG user-dirs configuration names it, else ~/Downloads.
QString downloadFolder();

// Where per-user application launchers live: $XDG_DATA_HOME/applications.
QString programsFolder();

} // namespace Platform
