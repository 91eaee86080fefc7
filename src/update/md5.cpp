#include "update/md5.h"

#include <QCryptographicHash>
#include <QFile>

QString computeFileMd5(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads in blocks, so a large file never needs a buffer of its size.
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return {};
    return QString::fromLatin1(hash.result().toHex());
}
