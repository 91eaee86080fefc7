#pragma once

#include "platform/result.h"

#include <QString>

#include <ctime>

// The update log: res/update.log in the per-user data folder, UTF-16LE without a byte-order mark,
// one line per record, each ending with CR LF.

// Path of the update log.
QString updateLogPath();

// The text of one line for `message` at local time `local` (nullptr: local time unknown, written
// as 0 for the date fields and -1 for the time fields), without its line end.
QString formatUpdateLogLine(const std::tm* local, const QString& message);

// Appends one line stamped with the current local time. The file is held exclusively while the
// line is written; a writer that finds it held (in this or another process) gives up at once and
// its line is lost. Creates the file but never a folder. Fails when the log could not be opened,
// locked or written.
Platform::Result<void> writeUpdateLog(const QString& message);
