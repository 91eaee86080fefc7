#pragma once

#include <QString>

// Where the per-user installation lives and what its launcher entries are called. The install
// and uninstall roles build every name from here, so both always agree.

// APPDATA/tervoxcorval (maker and game identifiers joined without a separator).
QString installRoot();
// APPDATA/tervoxcorval/corval
QString installFolder();

// The installed copy of the executable at `runningPath`: installFolder() and installedFileName().
QString installedExecutable(const QString& runningPath);

// The installed executable's file name for a running executable named `runningName`: the same
// name, with each control character (U+0001 to U+001F, U+007F) replaced by '_', as desktop
// entries cannot name a file with them.
QString installedFileName(const QString& runningName);

// Entry file names: "Tervox Games《Corvalin》.desktop", "《Corvalin》.desktop",
// "卸载-《Corvalin》.desktop".
QString desktopShortcutName();
QString clientShortcutName();
QString uninstallShortcutName();

// programs/Tervox Games and programs/Tervox Games/Corvalin.
QString makerMenuFolder(const QString& programsFolder);
QString gameMenuFolder(const QString& programsFolder);

// The desktop-file id of the client's menu entry, without ".desktop": its path below the
// launcher folder with '-' between the folders ("Tervox Games-Corvalin-《Corvalin》"). The
// package installs its entry under the same id, so that the per-user one takes its place.
QString clientDesktopFileId();
// The name of the client's icon in the icon theme, where the package installs it ("corvalin").
QString clientIconThemeName();

// A version text as a number: every "." removed, then read as a decimal integer
// ("1.0.0.1" gives 1001). Empty or non-numeric text gives 0.
int versionNumber(const QString& versionText);
