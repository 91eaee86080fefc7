#pragma once

#include <QString>

#include <functional>

// The update-finishing role: the running executable is a downloaded client that replaces the
// installed client at `targetPath` (taken as given: quotes and spaces belong to the path).
// On success it logs the new file's MD5, its version and a separator, starts the installed client
// with no command line and returns true: the process has nothing left to do and ends with status
// 0. When the copy is refused it logs the error number and a separator and returns false, and
// start-up goes on as a normal start; an exception on the way is logged and also gives false.
bool finishUpdate(const QString& targetPath);

// Copies `source` over `target`; 0 or an errno value.
using UpdateCopy = std::function<int(const QString& source, const QString& target)>;

// finishUpdate with the copy step given, so that a failing or throwing copy can be exercised.
bool finishUpdate(const QString& targetPath, const UpdateCopy& copy);
