#pragma once

#include "platform/result.h"

#include <QString>

#include <functional>

// Where the per-user installation keeps its client, as the installation names it.
struct InstalledClient
{
    // The install folder; empty when it is not a real folder of ours (through a link, its names
    // would be another folder's files).
    QString folder;
    // The name the running executable has when installed there.
    QString fileName;
};

// Whether the update may replace what `targetPath` names (taken as given, relative to the
// current folder, its links and ".." resolved as the system resolves them). Only a client is
// replaced: in the install folder the running executable's installed name, a name with no file
// (the installed client was deleted) or one that is no regular file (a link, which the copy
// replaces itself and never follows); anywhere, a regular file itself (not a link to one) that
// carries a version record. Nothing is read from a pipe or a device.
bool isUpdateTarget(const QString& targetPath, const InstalledClient& installed);

// The update-finishing role: the running executable is a downloaded client that replaces the
// installed client at `targetPath` (taken as given: quotes and spaces belong to the path).
// A target that isUpdateTarget refuses is left as it is: the refusal and the path are logged
// with a separator and it returns false, and start-up goes on as a normal start.
// On success it logs the new file's MD5, its version and a separator, starts the installed client
// with no command line and succeeds: the process has nothing left to do and ends with status 0.
// When the copy is refused it logs the error number and a separator and fails, and start-up goes
// on as a normal start.
Platform::Result<void> finishUpdate(const QString& targetPath, const InstalledClient& installed);

// Copies `source` over `target`; the error's kind is an errno value.
using UpdateCopy =
    std::function<Platform::Result<void>(const QString& source, const QString& target)>;

// The hand-over onto a target that has been accepted, with the copy step given, so that a failing
// copy can be exercised.
Platform::Result<void> finishUpdate(const QString& targetPath, const UpdateCopy& copy);
