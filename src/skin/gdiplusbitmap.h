#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>

// An image holder: owns one decoded picture, or nothing.
class CGdiPlusBitmap
{
public:
    CGdiPlusBitmap() = default;
    virtual ~CGdiPlusBitmap();
    CGdiPlusBitmap(const CGdiPlusBitmap&) = delete;
    CGdiPlusBitmap& operator=(const CGdiPlusBitmap&) = delete;

    // The decoded picture; null while the holder is empty.
    const QImage* image() const { return m_image.get(); }
    bool isEmpty() const { return !m_image; }

protected:
    std::unique_ptr<QImage> m_image;
};

// A holder filled from one of the executable's PNG resources. It keeps its own copy of the PNG
// bytes as long as it holds the decoded picture: both are there, or neither.
class CGdiPlusBitmapResource final : public CGdiPlusBitmap
{
public:
    CGdiPlusBitmapResource() = default;
    ~CGdiPlusBitmapResource() override;

    // Clears the holder, then loads PNG resource `id` (a 16-bit number). True when the picture
    // decoded; on false the holder is empty (a missing, empty or undecodable resource).
    bool loadFromPngResource(int id);

    // Releases the picture and its bytes; the holder is empty afterwards.
    void clear();

    const QByteArray& pngBytes() const { return m_pngBlock; }

private:
    QByteArray m_pngBlock;
};

// A new image of PNG resource `id` for the caller to keep, or null when the resource is missing
// or empty. The decoding is not checked: bytes that are not a PNG give a null QImage, which
// draws nothing.
std::unique_ptr<QImage> loadPngImage(int id);

// Picture `id` from the executable's PNG resources, in the premultiplied format drawing is
// quickest with; a null image when the resource is missing, empty or not a PNG (it draws nothing).
QImage loadPicture(int id);
