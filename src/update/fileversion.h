#pragma once

#include <QString>

class QFile;

// What fileVersionText gives for a file that carries no version record.
inline constexpr char16_t kNoVersionText[] = u"None VerSion Supprot";

// The FileVersion text of the executable at `path`, read from its version record: the empty
// string when no file is there; kNoVersionText for a file without a record (not ELF, no record
// section, or a section that is not a well-formed record); otherwise the FileVersion texts of
// all translations in order, run together with no separator (empty for no translation).
// Any file may be given: every offset and length is checked against the file first.
QString fileVersionText(const QString& path);

// Whether the open file `file` carries a version record that is well formed (whatever its
// translations): the mark of this client's executables.
bool hasVersionRecord(QFile& file);
