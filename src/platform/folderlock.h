#pragma once

#include <QString>

class QFileDevice;

namespace Platform {

// An advisory lock on a folder, held while the object lives: processes (and threads) that read a
// file in the folder, change it and replace it take turns, so that no one's change is lost
// between another's read and write. The folder itself is locked rather than the file, because
// the writers replace the file by renaming a new one over it, and a lock on the old file would
// not hold the new one. Waits until the lock is free. Where the folder cannot be locked (it cannot
// be opened, or its file system keeps no such locks) nothing is held and the work goes on
// unlocked, as it would without this.
class FolderLock final
{
public:
    explicit FolderLock(const QString& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// An exclusive lock on an open file, tried once without waiting and held while the object lives:
// a writer that finds the file held, by another process or another open file of this one, gives
// up at once instead of queueing. Must not outlive the file's opening.
class FileTryLock final
{
public:
    explicit FileTryLock(const QFileDevice& file);
    ~FileTryLock();
    FileTryLock(const FileTryLock&) = delete;
    FileTryLock& operator=(const FileTryLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace Platform
