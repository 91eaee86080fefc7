#pragma once

#include <QByteArray>
#include <QString>

namespace Platform {

// Creates folder `path` and every missing folder above it (mode 0755 less the umask). 0 when it
// is a folder afterwards, else an errno value (EEXIST: something that is not a folder holds a
// name on the way).
int makeFolders(const QString& path);

// Writes `data` as a new file `path` (mode 0644 less the umask) and never replaces what already
// has that name: the bytes go to a file of its own in the same folder, unnamed where the file
// system allows, and that file takes the name only once it is complete and on the disk, and only
// while the name is free. No partial file carries the name or stays behind, whatever fails.
// 0, or an errno value: EEXIST when the name is taken, ENOSPC or EDQUOT when the disk is full.
int writeNewFile(const QString& path, const QByteArray& data);

} // namespace Platform
