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

// A version text as a number: every "." removed, then read as a decimal integer
// ("1.0.0.1" gives 1001). Empty or non-numeric text gives 0.
int versionNumber(const QString& versionText);
