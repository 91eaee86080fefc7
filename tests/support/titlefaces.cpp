#include "titlefaces.h"

#include "skin/labelface.h"
#include "skin/pictures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWidget>

QImage overTitleStrip(const QImage& picture, int width)
{
    const int scale = qRound(picture.devicePixelRatio());
    const QImage middle =
        loadPicture(Pictures::TitleMiddle, scale).convertToFormat(QImage::Format_RGB32);
    const QImage over = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage shown(width * scale, over.height(), QImage::Format_RGB32);
    for (int y = 0; y < over.height(); ++y) {
        const QRgb under = middle.pixel(0, y + TitleButtons::kTop * scale);
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = over.pixel(x, y);
            const double left = 1 - qAlpha(p) / 255.0;
            shown.setPixel(x, y,
                           qRgb(qRound(qRed(p) + qRed(under) * left),
                                qRound(qGreen(p) + qGreen(under) * left),
                                qRound(qBlue(p) + qBlue(under) * left)));
        }
    }
    return shown;
}

QImage titleFaceAtRest(TitleButtons::Id id, const QString& key, int scale)
{
    const TitleButtons::Button& placed = TitleButtons::button(id);
    const LabelFaces::Face* face = LabelFaces::faceOf(placed.normal);
    const QImage picture = !face || key == QString::fromUtf16(face->key)
                               ? loadPicture(placed.normal, scale)
                               : LabelFaces::draw(*face, key, false, scale);
    return overTitleStrip(picture, placed.width);
}

QImage tooltipOnScreen(const QString& text)
{
    // Low on the screen, clear of the title bar's.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QToolTip::showText(QPoint(screen.left() + 40, screen.bottom() - 200), text);
    QWidget* label = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
            label = w;
    if (!label || !QTest::qWaitForWindowExposed(label, 10000))
        return {};
    // On the screen once it shows the label's own drawing.
    const QRect g = label->geometry();
    const QImage drawn = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage shot;
    const bool shown = QTest::qWaitFor(
        [&] {
            shot = QGuiApplication::primaryScreen()
                       ->grabWindow(0, g.x(), g.y(), g.width(), g.height())
                       .toImage()
                       .convertToFormat(QImage::Format_RGB32);
            return shot == drawn;
        },
        10000);
    QToolTip::hideText();
    return shown ? shot : QImage();
}
