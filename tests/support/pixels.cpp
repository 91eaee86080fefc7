#include "pixels.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>

int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

int maxChannelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

double splitEdgeBlocks(const QImage& one, const QImage& two)
{
    int edges = 0;
    int split = 0;
    for (int y = 1; y + 1 < one.height(); ++y)
        for (int x = 1; x + 1 < one.width(); ++x) {
            const QRgb c = one.pixel(x, y);
            bool edge = false;
            for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
                edge = edge || maxChannelDifference(c, one.pixel(x + d.x(), y + d.y())) > 16;
            if (!edge)
                continue;
            ++edges;
            const QRgb corner = two.pixel(2 * x, 2 * y);
            for (const QPoint d : {QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
                if (maxChannelDifference(corner, two.pixel(2 * x + d.x(), 2 * y + d.y())) > 16) {
                    ++split;
                    break;
                }
        }
    return edges ? double(split) / edges : 0;
}

int imageDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return INT_MAX;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            worst = std::max(worst, channelDifference(a.pixel(x, y), b.pixel(x, y)));
    return worst;
}

int differingPixels(const QImage& a, const QImage& b, int tolerance)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += channelDifference(a.pixel(x, y), b.pixel(x, y)) > tolerance;
    return n;
}

QImage screenPart(const QWidget* window, const QRect& part)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(window->winId(), part.x(), part.y(), part.width(), part.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage onScreen(const QWidget* widget)
{
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return screenPart(widget->window(), QRect(at, widget->size()));
}
