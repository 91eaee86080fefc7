#pragma once

#include <QImage>

#include <memory>

// Picture `id` from the executable's PNG resources, in the premultiplied format drawing is
// quickest with; a null image when the resource is missing, empty or not a PNG (it draws nothing).
QImage loadPicture(int id);

// The former loader, until its last callers move to loadPicture(): a new image of PNG resource
// `id`, or null when the resource is missing or empty. The decoding is not checked: bytes that are
// not a PNG give a null QImage, which draws nothing.
std::unique_ptr<QImage> loadPngImage(int id);
