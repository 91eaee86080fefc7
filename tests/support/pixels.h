#pragma once

#include <QImage>
#include <QRect>

class QWidget;

// Comparisons of what is on the screen with what should be there.

// The largest difference of the red, green and blue channels of two colours (alpha ignored).
int channelDifference(QRgb a, QRgb b);

// The same with alpha.
int maxChannelDifference(QRgb a, QRgb b);

// Of the pixels of a 1x picture that lie on an edge (a neighbour differs), the share whose 2 x 2
// block in the 2x picture is not four alike pixels. Enlarging by repeating pixels gives none;
// drawing at 2x splits the shaded pixels of slanted and curved edges and of text.
double splitEdgeBlocks(const QImage& one, const QImage& two);

// The largest channel difference between two images of one size; INT_MAX when the sizes differ.
int imageDifference(const QImage& a, const QImage& b);

// How many pixels of two images of one size differ by more than `tolerance` in a channel.
int differingPixels(const QImage& a, const QImage& b, int tolerance);

// The part `part` (in the window's coordinates) of `window` as the X server shows it, in RGB32.
QImage screenPart(const QWidget* window, const QRect& part);

// `widget` as the X server shows it, in RGB32.
QImage onScreen(const QWidget* widget);
