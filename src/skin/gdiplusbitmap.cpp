#include "skin/gdiplusbitmap.h"

#include "res/resources.h"

std::unique_ptr<QImage> loadPngImage(int id)
{
    if (id < 0 || id > 0xFFFF)
        return nullptr;
    const QByteArray resource = Res::loadResource(Res::Kind::Png, id);
    if (resource.isEmpty())
        return nullptr;
    return std::make_unique<QImage>(QImage::fromData(resource, "PNG"));
}
