#pragma once

#include <QString>

namespace Platform {

// True when `path` itself is a folder, not a link to one, and belongs to this user: a folder
// the installation may write into and the uninstallation may empty.
bool isOwnFolder(const QString& path);

// Deletes `path` for good: a file or a link as itself (never what a link points to), a folder
// with everything below it. Links below it are removed as links and never entered, even when
// one is swapped in for a folder during the removal, and no entry's permissions are changed
// (removing a name needs none on the file itself). False when `path` did not exist or
// something could not be removed.
bool removeTree(const QString& path);

// Renames `from` to `to` in one step, replacing what `to` names: a reader sees the old file or
// the new one, never neither. A link at `to` is replaced itself, never followed.
bool renameOver(const QString& from, const QString& to);

} // namespace Platform
