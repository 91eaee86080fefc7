#pragma once

#include "platform/result.h"

#include <QString>

#include <optional>

// Launcher entries and removal through the desktop's own services: freedesktop desktop entries
// stand in for shell links, the freedesktop trash for the recycle bin.

// Writes `folder`/`fileName` (a ".desktop" entry, named after the file without that ending) that
// starts `target` (the running executable when `target` is null) with `arguments` (words
// separated by blanks). The entry shows the target's own icon (clientIconPath), or with
// `withUninstallIcon` the folder of `target` + "/res/uninstall.ico". The file is replaced
// atomically and marked executable; neither the target nor its icon need exist yet. Succeeds when
// the entry was saved.
Platform::Result<void> createShortcut(const QString& target, const QString& arguments,
                                      const QString& folder, const QString& fileName,
                                      bool withUninstallIcon);

// The icon file that stands for executable `target` in desktop entries, as the executable has no
// icon of its own a desktop could read: the folder of `target` + "/res/client.png", so that it
// lives and goes with the installation.
QString clientIconPath(const QString& target);

// The value of an entry's Exec key (before the file's own escaping) that starts exactly `program`
// with `arguments`, whatever characters they hold.
QString desktopExecValue(const QString& program, const QStringList& arguments);

// The [Desktop Entry] group of an application entry named `name` that starts `program` with
// `arguments` and shows `icon`: what createShortcut writes.
QString desktopEntryText(const QString& name, const QString& program, const QStringList& arguments,
                         const QString& icon);

// The user's desktop folder; nothing when there is none.
std::optional<QString> desktopFolder();

// The user's launcher folder, created when missing.
Platform::Result<QString> programsFolder();

// Moves a file or folder (with its content) to the trash, silently; where the trash refuses it,
// deletes it (a link itself, never what it points to). Fails when the path does not exist or can
// be neither moved nor deleted.
Platform::Result<void> removePath(const QString& path);

// Announces that folder `path` went away and that its parent changed; `path` is cut at its last
// separator, so it names the parent afterwards. (Desktops watch their folders themselves, so
// there is nothing more to tell them.)
void notifyPathRemoved(QString& path);

// removePath, then, when it succeeded, notifyPathRemoved on a copy of the path.
Platform::Result<void> removePathAndNotify(const QString& path);
