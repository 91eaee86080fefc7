#pragma once

#include <QString>

// The uninstall run: removes the installation whose executable is `installedExe` (the desktop
// and menu entries, the autostart entry when it is ours, the executable, its res folder, the
// install root, the emptied menu folders, the organisation's per-user records of
// install/installrecords.h; the machine's list of installed programs keeps its entry). Removed
// items go to the trash, or are deleted where the trash refuses them; the autostart entry is
// deleted, as switching autostart off does. The executable, its res folder and the install root are
// only touched when the executable's folder is the install folder (through links or not), and are
// then named from the install folder, never from `installedExe`; the executable and res are only
// removed when the install root and folder are real folders of ours, not links, which go as links
// with the root. Nothing is ever removed through a link. Every failure is ignored; the per-user
// data folder and the temporary folder stay.
void runUninstall(const QString& installedExe);

// True when `folder` holds nothing, and also when it cannot be listed (for example missing).
bool isFolderEmpty(const QString& folder);
