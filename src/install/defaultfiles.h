#pragma once

#include <QByteArray>
#include <QString>

// Unpacks the default files carried in the executable (ZIP resource 269) into
// `installFolder`/res while the settings marker [Setting] start is not 1001, then sets it. An
// existing res/systemset.ini is kept; every other member is rewritten. A leftover res/data.zip
// is removed by every unpacking run, whatever became of the archive. When `installFolder` or its
// res is not a real folder of ours (a link, or missing), nothing is unpacked or removed and the
// marker stays unset.
void extractDefaultFiles(const QString& installFolder);

// The same with the archive given as bytes (an empty or damaged archive unpacks nothing).
void extractDefaultFilesFrom(const QString& installFolder, const QByteArray& archive);
