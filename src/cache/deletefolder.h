#pragma once

#include <QString>

// Empties `folder`: every file and subfolder below it goes, except files named "desktop.ini" (in
// any letter case), which stay with the folders that hold them. No file's mode is changed (a
// file in the cache may be a hard link to one elsewhere); read-only folders of the cache are made
// writable to be emptied. Symbolic links are removed as links and never followed, even if one is
// swapped in while the cleaning runs, so nothing outside `folder` is touched. Each step is written
// to the debug sink. False only when `folder` cannot be listed at all.
bool deleteFolderContents(const QString& folder);
