#pragma once

#include "skin/titlebuttons.h"

#include <QImage>
#include <QString>

// What the main window's title buttons and their tooltips should show, for comparing with the
// screen. Needs the skin (link corvalin_traysupport).

// `picture` (a title button's, 1x or 2x) as the strip shows it: over the strip's middle tile,
// whose rows are one colour each, cut to the button's `width` (1x pixels); RGB32, device pixels.
QImage overTitleStrip(const QImage& picture, int width);

// The face at rest of title button `id` naming `key` as the strip shows it, at `scale` (1 or 2):
// the committed picture for the key it names, the face routine's drawing for another.
QImage titleFaceAtRest(TitleButtons::Id id, const QString& key, int scale);

// The tooltip this process shows for `text`, as the screen shows it, RGB32; null when none showed.
QImage tooltipOnScreen(const QString& text);
