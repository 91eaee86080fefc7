#pragma once

#include <QString>

// Profile (INI) files as the maker's earlier clients read them: case-insensitive section and
// key names, blanks around names and values ignored, one pair of matching quotes around a value
// removed, the first matching section wins, CR LF line ends, a missing file, section or key gives
// the caller's default. Writing changes only the line it must: every other byte stays as it was.
// Both stream through the file: what they keep does not grow with its number of lines. A write
// reads, changes and replaces the file under a lock on its folder, so writes from several
// processes at once take turns and none is lost; a read needs no lock, as the file is replaced
// in one step.
namespace Platform::Profile {

QString readString(const QString& filePath, const QString& section, const QString& key,
                   const QString& defaultValue);

// Never creates folders: writing into a missing folder fails and leaves nothing behind.
// Names and values that contain a line break are refused, since they would change other entries.
bool writeString(const QString& filePath, const QString& section, const QString& key,
                 const QString& value);

} // namespace Platform::Profile
