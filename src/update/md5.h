#pragma once

#include <QString>

// The MD5 digest (RFC 1321) of the file at `path` as 32 lower-case hexadecimal digits, first
// byte first; the empty string when the file cannot be read.
QString computeFileMd5(const QString& path);
