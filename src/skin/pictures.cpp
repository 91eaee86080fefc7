/*
 * Loads a numbered skin picture, trying the @2x file first when the ratio is above 1. A missing or
 * undecodable @2x file falls through to the 1x resource, so a null image means that the 1x picture
 * failed too.
 */
#include "skin/pictures.h"

#include "res/resources.h"

#include <QFile>
#include <QGuiApplication>

namespace {

constexpr qreal kHiDpiRatio = 2.0;

QImage decodePng(const QByteArray& bytes)
{
    const QImage image = QImage::fromData(bytes, "PNG");
    // Drawing blends premultiplied pixels; converting once here keeps every later draw cheap.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QString hiDpiPicturePath(int id)
{
    QString path = Res::resourcePath(Res::Kind::Png, id);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return path.insert(dot < 0 ? path.size() : dot, QStringLiteral("@2x"));
}

QImage loadPicture(int id, qreal devicePixelRatio)
{
    // Resource numbers are 16 bits wide.
    if (id < 0 || id > 0xFFFF)
        return {};
    if (devicePixelRatio > 1.0) {
        QFile file(hiDpiPicturePath(id));
        if (file.open(QIODevice::ReadOnly)) {
            QImage image = decodePng(file.readAll());
            if (!image.isNull()) {
                // The mark describes the picture, not the screen: at ratio 1.25 or 3, an image 200
                // pixels wide still counts as 100.
                image.setDevicePixelRatio(kHiDpiRatio);
                return image;
            }
        }
    }
    return decodePng(Res::loadResource(Res::Kind::Png, id));
}

QImage loadPicture(int id)
{
    // Without an application object the 1x picture is loaded.
    return loadPicture(id, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
}
