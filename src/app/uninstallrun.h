#pragma once

#include <QString>

// The uninstall run: removes the installation whose executable is `installedExe` (the desktop
// and menu entries, the executable, its res folder, the install root, the emptied menu folders,
// the application's per-user registry key). Removed items go to the trash, or are deleted where
// the trash refuses them. The executable, its res folder and the install root are only touched
// when the executable's folder is the install folder. Every failure is ignored; the per-user data
// folder and the temporary folder stay.
void RunUninstall(const QString& installedExe);

// True when `folder` holds nothing, and also when it cannot be listed (for example missing).
bool IsFolderEmpty(const QString& folder);
