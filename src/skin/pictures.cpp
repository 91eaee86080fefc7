#include "skin/pictures.h"

#include "res/resources.h"

QImage loadPicture(int id)
{
    // Resource numbers are 16 bits wide.
    if (id < 0 || id > 0xFFFF)
        return {};
    const QImage image = QImage::fromData(Res::loadResource(Res::Kind::Png, id), "PNG");
    // Drawing blends premultiplied pixels; converting once here keeps every later draw cheap.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
