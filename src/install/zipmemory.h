#pragma once

#include <QByteArray>

#include <ioapi.h>

// An archive read where it lies in memory: minizip's file functions over a buffer, read only.
struct ZipMemory
{
    QByteArray data;
    qint64 position = 0;
};

// The functions that let minizip open `memory` as its file; `memory` must outlive the archive.
zlib_filefunc64_def zipMemoryFunctions(ZipMemory* memory);
