#pragma once

#include "skin/pictures.h"

#include <QImage>

#include <memory>

// The former loader, until its last callers move to loadPicture() (skin/pictures.h): a new image
// of PNG resource `id`, or null when the resource is missing or empty. The decoding is not
// checked: bytes that are not a PNG give a null QImage, which draws nothing.
std::unique_ptr<QImage> loadPngImage(int id);
