#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The browser engine's HTTP disk cache as it lies in a folder: one entry per "<hash>_0" file,
// whose header holds the entry's key (the address) and whose end record the size of the stored
// response headers. Other files of an entry ("<hash>_1", "<hash>_s") share its hash.
struct DiskCacheEntry
{
    QString address;
    // The "<hash>_0" file.
    QString file;
    quint32 headerSize = 0;
};

// The entries in `folder` and its subfolders, ordered by file path. Links are never followed;
// files that are not entries are passed over.
QList<DiskCacheEntry> readDiskCacheEntries(const QString& folder);

// Removes the files of the entry whose "_0" file is `entryFile`, a file below `folder` as
// readDiskCacheEntries(folder) gave it. True when at least one went.
bool removeDiskCacheEntry(const QString& folder, const QString& entryFile);
