#include "res/resources.h"

#include <QFile>

namespace Res {

QString resourcePath(Kind kind, int id)
{
    const QString number = QString::number(id);
    switch (kind) {
    case Kind::Png:
        return QStringLiteral(":/res/png/") + number + QStringLiteral(".png");
    case Kind::Zip:
        return QStringLiteral(":/res/zip/") + number + QStringLiteral(".zip");
    case Kind::Icon:
        return QStringLiteral(":/res/icon/") + number + QStringLiteral(".ico");
    case Kind::Bitmap:
        return QStringLiteral(":/res/bitmap/") + number + QStringLiteral(".bmp");
    case Kind::DesktopIcon:
        return QStringLiteral(":/res/icon/") + number + QStringLiteral(".png");
    }
    return {};
}

bool hasResource(Kind kind, int id)
{
    return QFile::exists(resourcePath(kind, id));
}

QByteArray loadResource(Kind kind, int id)
{
    QFile file(resourcePath(kind, id));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace Res
