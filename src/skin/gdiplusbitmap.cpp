#include "skin/gdiplusbitmap.h"

#include "res/resources.h"

namespace {

bool isResourceNumber(int id)
{
    return id >= 0 && id <= 0xFFFF;
}

} // namespace

CGdiPlusBitmap::~CGdiPlusBitmap() = default;

CGdiPlusBitmapResource::~CGdiPlusBitmapResource()
{
    clear();
}

bool CGdiPlusBitmapResource::loadFromPngResource(int id)
{
    clear();
    if (!isResourceNumber(id))
        return false;
    const QByteArray resource = Res::loadResource(Res::Kind::Png, id);
    if (resource.isEmpty())
        return false;
    // A private copy: the picture never depends on the resource's own storage.
    QByteArray block(resource.constData(), resource.size());
    auto image = std::make_unique<QImage>();
    if (!image->loadFromData(block, "PNG") || image->isNull())
        return false;
    // Drawing blends premultiplied pixels; converting once here keeps every later draw cheap.
    *image = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_pngBlock = std::move(block);
    m_image = std::move(image);
    return true;
}

void CGdiPlusBitmapResource::clear()
{
    m_image.reset();
    m_pngBlock = QByteArray();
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

QImage loadPicture(int id)
{
    if (!isResourceNumber(id))
        return {};
    const QImage image = QImage::fromData(Res::loadResource(Res::Kind::Png, id), "PNG");
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
