#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Files as tests set them up and check them: written and read whole, folders listed.

// Writes `bytes` to `path`, creating the folders on the way; false, with a warning that names the
// path, when it cannot.
bool writeBytes(const QString& path, const QByteArray& bytes);

// Copies every file below `fixture` to the same place below `to`, each "@HOME@" in them replaced
// by `home`: fixtures of files that name their home's path. False when there was none to copy or
// one could not be written.
bool placeFixture(const QString& fixture, const QString& to, const QString& home);

// The whole content of `path`, or "<missing>" when it cannot be read, so that a file that is not
// there never compares equal to an empty one.
QByteArray readBytes(const QString& path);

// Every file, folder and link below `root` as a relative path, sorted; links are listed, never
// followed.
QStringList fileTree(const QString& root);

// Every entry below `root` (links not followed) with its permission bits and its content: the
// bytes of a file, "folder", or "link to <target>". Two fingerprints of a folder are equal when
// nothing in it was added, removed, changed or given other permissions.
QMap<QString, QByteArray> fingerprint(const QString& root);
