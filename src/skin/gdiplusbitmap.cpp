#include "skin/gdiplusbitmap.h"

#include "res/resources.h"

namespace {

bool isResourceNumber(int id)
{
    return id >= 0 && id <= 0xFFFF;
}

} // namespace

QImage loadPicture(int id)
{
    if (!isResourceNumber(id))
        return {};
    const QImage image = QImage::fromData(Res::loadResource(Res::Kind::Png, id), "PNG");
    // Drawing blends premultiplied pixels; converting once here keeps every later draw cheap.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::unique_ptr<QImage> loadPngImage(int id)
{
    if (!isResourceNumber(id))
        return nullptr;
    const QByteArray resource = Res::loadResource(Res::Kind::Png, id);
    if (resource.isEmpty())
        return nullptr;
    return std::make_unique<QImage>(QImage::fromData(resource, "PNG"));
}
