#include "pixels.h"
#include "res/resources.h"
#include "skin/pictures.h"
#include "skin/titlebuttons.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

struct PngHeader
{
    bool valid = false;
    quint32 width = 0;
    quint32 height = 0;
    int bitDepth = 0;
    int colourType = -1;
    int interlace = -1;
};

// The IHDR chunk as the file states it, not as a decoder reports it.
PngHeader readHeader(const QByteArray& png)
{
    PngHeader h;
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (png.size() < 33 || !png.startsWith(QByteArray(signature, 8)) || png.mid(12, 4) != "IHDR")
        return h;
    const auto* d = reinterpret_cast<const uchar*>(png.constData());
    h.width = qFromBigEndian<quint32>(d + 16);
    h.height = qFromBigEndian<quint32>(d + 20);
    h.bitDepth = d[24];
    h.colourType = d[25];
    h.interlace = d[28];
    h.valid = true;
    return h;
}

QImage png(int id)
{
    return QImage::fromData(Res::loadResource(Res::Kind::Png, id), "PNG")
        .convertToFormat(QImage::Format_ARGB32);
}

QByteArray hiDpiBytes(int id)
{
    QFile file(hiDpiPicturePath(id));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Picture `id` as drawn for `scale` (1 or 2), in device pixels.
QImage png(int id, int scale)
{
    if (scale == 1)
        return png(id);
    return QImage::fromData(hiDpiBytes(id), "PNG").convertToFormat(QImage::Format_ARGB32);
}

double meanLightness(const QImage& img)
{
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            sum += (qRed(c) + qGreen(c) + qBlue(c)) * qAlpha(c) / 255.0;
        }
    return sum / (img.width() * img.height());
}

// Brightness of a pixel as it shows over black.
int luma(QRgb c)
{
    return (qRed(c) * 30 + qGreen(c) * 59 + qBlue(c) * 11) * qAlpha(c) / (100 * 255);
}

// Sum of squared neighbour differences (rows and columns): a sharp edge crosses one pixel and
// counts fully; the same edge blurred over two pixels counts half.
double edgeEnergy(const QImage& img)
{
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int here = luma(img.pixel(x, y));
            if (x + 1 < img.width())
                sum += std::pow(luma(img.pixel(x + 1, y)) - here, 2);
            if (y + 1 < img.height())
                sum += std::pow(luma(img.pixel(x, y + 1)) - here, 2);
        }
    return sum;
}

// Mean absolute channel difference (alpha included) of two images of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * a.width() * a.height());
}

// The title-bar buttons at their places, side by side from left to right: x = strip's right edge
// - fromRight, laid out `width` wide (a picture wider than its button is cut at the button's edge).
using TitleButton = TitleButtons::Button;
std::vector<const TitleButton*> titleButtonsLeftToRight()
{
    std::vector<const TitleButton*> row;
    for (const TitleButton& b : TitleButtons::kButtons)
        row.push_back(&b);
    std::stable_sort(row.begin(), row.end(), [](const TitleButton* a, const TitleButton* b) {
        return a->fromRight > b->fromRight;
    });
    return row;
}

// The columns, counted leftwards from the strip's right edge in device pixels, that a button's
// normal or hover picture covers with anything not fully transparent: {leftmost, rightmost}.
std::pair<int, int> coveredColumns(const TitleButton& b, int scale)
{
    int leftmost = INT_MIN;
    int rightmost = INT_MAX;
    for (const int id : {b.normal, b.hover}) {
        const QImage picture = png(id, scale);
        for (int x = 0; x < std::min(picture.width(), b.width * scale); ++x)
            for (int y = 0; y < picture.height(); ++y)
                if (qAlpha(picture.pixel(x, y)) != 0) {
                    const int fromRight = b.fromRight * scale - x;
                    leftmost = std::max(leftmost, fromRight);
                    rightmost = std::min(rightmost, fromRight);
                    break;
                }
    }
    return {leftmost, rightmost};
}

enum ColourType
{
    Rgb = 2,
    Palette = 3,
    Rgba = 6
};

} // namespace

class TestSkinCatalogue final : public QObject
{
    Q_OBJECT

private slots:
    void pictureFormat_data();
    void pictureFormat();
    void hiDpiPictures_data() { pictureFormat_data(); }
    void hiDpiPictures();
    void hiDpiEdgesAreSharp_data();
    void hiDpiEdgesAreSharp();
    void titleStripTiles_data() { scales(); }
    void titleStripTiles();
    void titleButtonsKeepApart_data() { scales(); }
    void titleButtonsKeepApart();
    void rightOrnamentIsClear_data() { scales(); }
    void rightOrnamentIsClear();
    void hoverPicturesAreLit_data();
    void hoverPicturesAreLit();
    void overlayPictures();
    void launcherLayout();
    void icon();
    void keyBitmap();

private:
    static void scales()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("1x") << 1;
        QTest::newRow("2x") << 2;
    }
};

void TestSkinCatalogue::pictureFormat_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("colourType");

    auto row = [](int id, int w, int h, int type) {
        QTest::addRow("%d", id) << id << w << h << type;
    };
    row(172, 2, 30, Rgb);
    row(203, 203, 30, Rgb);
    row(206, 92, 30, Rgb);
    for (int id : {207, 208, 227, 220, 213, 228, 221, 217, 229, 209, 210, 230})
        row(id, 28, 26, Rgba);
    for (int id : {211, 212, 231})
        row(id, 59, 24, Rgba);
    for (int id : {223, 215, 233})
        row(id, 97, 24, Rgba);
    for (int id : {224, 214, 234})
        row(id, 86, 24, Rgba);
    for (int id : {226, 219, 236, 252, 253, 261})
        row(id, 78, 24, Rgba);
    row(275, 1, 1, Rgba);
    for (int id : {276, 277, 278, 279})
        row(id, 23, 23, Rgba);
    row(304, 256, 112, Rgba);
    row(305, 256, 140, Rgba);
    for (int id : {314, 313, 312, 311})
        row(id, 74, 26, Rgba);
    row(316, 10, 9, Rgba);
    row(319, 1600, 800, Rgba);
    for (int id : {320, 321, 322})
        row(id, 24, 24, Palette);
    for (int id : {323, 324, 325})
        row(id, 28, 28, Palette);
}

void TestSkinCatalogue::pictureFormat()
{
    QFETCH(int, id);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, colourType);

    const QByteArray bytes = Res::loadResource(Res::Kind::Png, id);
    const PngHeader h = readHeader(bytes);
    QVERIFY2(h.valid, "not a PNG with an IHDR chunk first");
    QCOMPARE(h.width, quint32(width));
    QCOMPARE(h.height, quint32(height));
    QCOMPARE(h.bitDepth, 8);
    QCOMPARE(h.colourType, colourType);
    QCOMPARE(h.interlace, 0);

    const QImage decoded = QImage::fromData(bytes, "PNG");
    QCOMPARE(decoded.size(), QSize(width, height));
}

void TestSkinCatalogue::hiDpiPictures()
{
    QFETCH(int, id);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, colourType);

    // Twice the size, of the same kind.
    const PngHeader h = readHeader(hiDpiBytes(id));
    QVERIFY2(h.valid, qPrintable(hiDpiPicturePath(id)));
    QCOMPARE(h.width, quint32(2 * width));
    QCOMPARE(h.height, quint32(2 * height));
    QCOMPARE(h.bitDepth, 8);
    QCOMPARE(h.colourType, colourType);
    QCOMPARE(h.interlace, 0);

    // The loader takes it where the ratio asks for it, at the 1x picture's size in
    // device-independent pixels; at ratio 1 it takes the 1x picture.
    const QImage fine = loadPicture(id, 2.0);
    QCOMPARE(fine.devicePixelRatio(), 2.0);
    QCOMPARE(fine.size(), QSize(2 * width, 2 * height));
    QCOMPARE(fine.deviceIndependentSize(), QSizeF(width, height));
    const QImage plain = loadPicture(id, 1.0);
    QCOMPARE(plain.devicePixelRatio(), 1.0);
    QCOMPARE(plain.size(), QSize(width, height));

    // The same drawing: brought down to 1x it is the 1x picture, but for the edges' shading.
    const QImage down =
        png(id, 2).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double difference = meanDifference(down, png(id));
    QVERIFY2(difference < 10, qPrintable(QString::number(difference)));
}

void TestSkinCatalogue::hiDpiEdgesAreSharp_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QRect>("part"); // in 1x pixels; empty for the whole picture
    QTest::newRow("strip left end") << int(Pictures::TitleLeft) << QRect();
    // Straight edges on the pixel grid are alike in every enlargement; these parts hold the
    // pictures' slanted and curved ones.
    QTest::newRow("strip right end") << int(Pictures::TitleRight) << QRect(0, 0, 16, 30);
    QTest::newRow("clear-cache button") << int(Pictures::ClearCacheNormal) << QRect();
    QTest::newRow("close button") << int(Pictures::CloseNormal) << QRect();
    QTest::newRow("message box title gems")
        << int(Pictures::MessageBoxBackground) << QRect(76, 10, 116, 16);
    QTest::newRow("launcher banner") << int(Pictures::Launcher) << QRect(570, 50, 540, 130);
}

void TestSkinCatalogue::hiDpiEdgesAreSharp()
{
    QFETCH(int, id);
    QFETCH(QRect, part);
    QImage one = png(id);
    QImage two = png(id, 2);
    if (!part.isEmpty()) {
        one = one.copy(part);
        two = two.copy(QRect(part.topLeft() * 2, part.size() * 2));
    }
    const QSize size = two.size();
    const QImage repeated = one.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage smooth = one.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Not enlarged by repeating pixels: the edges' blocks are split, which the enlargement's
    // never are.
    QCOMPARE(splitEdgeBlocks(one, repeated), 0.0);
    const double split = splitEdgeBlocks(one, two);
    // Not enlarged smoothly either: an edge crosses one device pixel, not two, so the squared
    // steps across the edges add up to far more.
    const double sharpness = edgeEnergy(two) / edgeEnergy(smooth);
    qInfo("split %.3f sharpness %.2f", split, sharpness);
    QVERIFY2(split > 0.2, qPrintable(QString::number(split)));
    QVERIFY2(sharpness > 2.0, qPrintable(QString::number(sharpness)));
}

void TestSkinCatalogue::titleStripTiles()
{
    QFETCH(int, scale);
    // Tiling the middle piece between the ends must leave no visible seam.
    const QImage left = png(Pictures::TitleLeft, scale);
    const QImage middle = png(Pictures::TitleMiddle, scale);
    const QImage right = png(Pictures::TitleRight, scale);
    for (int y = 0; y < 30 * scale; ++y) {
        for (int x = 1; x < middle.width(); ++x)
            QCOMPARE(middle.pixel(x, y), middle.pixel(0, y));
        QCOMPARE(left.pixel(left.width() - 1, y), middle.pixel(0, y));
        QCOMPARE(right.pixel(0, y), middle.pixel(0, y));
    }
}

void TestSkinCatalogue::titleButtonsKeepApart()
{
    QFETCH(int, scale);
    // Side by side from left to right at their places; maximise and restore share one place and
    // are never shown together, so each is checked against the neighbours on its own.
    for (const TitleButtons::Id shown :
         {TitleButtons::MaximizeButton, TitleButtons::RestoreButton}) {
        std::vector<const TitleButton*> row;
        for (const TitleButton* b : titleButtonsLeftToRight())
            if ((b->id != TitleButtons::MaximizeButton && b->id != TitleButtons::RestoreButton) ||
                b->id == shown)
                row.push_back(b);
        for (size_t i = 0; i + 1 < row.size(); ++i) {
            const auto [leftOuter, leftInner] = coveredColumns(*row[i], scale);
            const auto [rightInner, rightOuter] = coveredColumns(*row[i + 1], scale);
            Q_UNUSED(leftOuter);
            Q_UNUSED(rightOuter);
            // At least one clear column (one device-independent pixel) between the two.
            QVERIFY2(leftInner - rightInner > scale,
                     qPrintable(QStringLiteral("%1 ends %2 device pixels from the right, %3 "
                                               "starts %4 from the right")
                                    .arg(QString::fromUtf16(row[i]->name))
                                    .arg(leftInner)
                                    .arg(QString::fromUtf16(row[i + 1]->name))
                                    .arg(rightInner)));
        }
    }
}

void TestSkinCatalogue::rightOrnamentIsClear()
{
    QFETCH(int, scale);
    // The right end lies under the window buttons from the minimise button's left edge on; its
    // ornament is what differs from the plain strip left of that edge.
    const int endWidth = 92;
    const int minimiseFromRight = 86;
    const int freeColumns = (endWidth - minimiseFromRight) * scale;
    const QImage right = png(Pictures::TitleRight, scale);
    const QImage plain = png(Pictures::TitleMiddle, scale);
    int ornamentPixels = 0;
    int lastColumn = -1;
    for (int x = 0; x < freeColumns; ++x)
        for (int y = 0; y < right.height(); ++y)
            if (maxChannelDifference(right.pixel(x, y), plain.pixel(0, y)) > 8) {
                ++ornamentPixels;
                lastColumn = std::max(lastColumn, x);
            }
    QVERIFY2(ornamentPixels >= 6 * scale * scale, "no ornament left of the window buttons");
    // Whole: it ends at least one column before the minimise button, so no button hides any of
    // it and none touches it.
    QVERIFY2(lastColumn < freeColumns - scale, qPrintable(QString::number(lastColumn)));
    const auto minimise =
        std::find_if(std::begin(TitleButtons::kButtons), std::end(TitleButtons::kButtons),
                     [&](const TitleButton& b) { return b.fromRight == minimiseFromRight; });
    const auto [minimiseOuter, minimiseInner] = coveredColumns(*minimise, scale);
    Q_UNUSED(minimiseInner);
    QVERIFY(minimiseOuter < endWidth * scale - lastColumn - scale);
}

void TestSkinCatalogue::hoverPicturesAreLit_data()
{
    QTest::addColumn<int>("normal");
    QTest::addColumn<int>("hover");
    QTest::addColumn<int>("pressed");
    QTest::newRow("close") << 207 << 208 << 227;
    QTest::newRow("maximise") << 220 << 213 << 228;
    QTest::newRow("restore") << 221 << 217 << 229;
    QTest::newRow("minimise") << 209 << 210 << 230;
    QTest::newRow("server") << 211 << 212 << 231;
    QTest::newRow("boss key") << 223 << 215 << 233;
    QTest::newRow("full screen") << 224 << 214 << 234;
    QTest::newRow("refresh") << 226 << 219 << 236;
    QTest::newRow("clear cache") << 252 << 253 << 261;
    QTest::newRow("message box ok") << 314 << 313 << 313;
    QTest::newRow("message box cancel") << 312 << 311 << 311;
    QTest::newRow("panel minimise") << 320 << 321 << 322;
    QTest::newRow("panel close") << 323 << 324 << 325;
}

void TestSkinCatalogue::hoverPicturesAreLit()
{
    QFETCH(int, normal);
    QFETCH(int, hover);
    QFETCH(int, pressed);
    const QImage n = png(normal);
    QVERIFY(meanLightness(png(hover)) > meanLightness(n) * 1.05);
    // The title bar's pressed pictures repeat the normal ones; the panel's are darker.
    if (pressed >= 227 && pressed <= 261)
        QCOMPARE(png(pressed), n);
    if (pressed == Pictures::PanelMinimisePressed || pressed == Pictures::PanelClosePressed)
        QVERIFY(meanLightness(png(pressed)) < meanLightness(n));
}

void TestSkinCatalogue::overlayPictures()
{
    const QImage mask = png(Pictures::OverlayMask);
    QCOMPARE(mask.pixel(0, 0), qRgba(0, 0, 0, 230));

    // One lit quarter per frame, going round clockwise from the top left.
    const QRect quarters[4] = {QRect(2, 2, 9, 9), QRect(12, 2, 9, 9), QRect(12, 12, 9, 9),
                               QRect(2, 12, 9, 9)};
    for (int frame = 0; frame < 4; ++frame) {
        const QImage img = png(Pictures::BusyFrame1 + frame);
        int brightest = -1;
        double best = -1;
        for (int q = 0; q < 4; ++q) {
            const double l = meanLightness(img.copy(quarters[q]));
            if (l > best) {
                best = l;
                brightest = q;
            }
        }
        QCOMPARE(brightest, frame);
        for (int q = 0; q < 4; ++q)
            if (q != frame)
                QVERIFY(meanLightness(img.copy(quarters[q])) * 2 < best);
    }
}

void TestSkinCatalogue::launcherLayout()
{
    const QImage launcher = png(Pictures::Launcher);
    // Fully transparent surroundings, where the window does not exist.
    for (const QPoint p : {QPoint(0, 0), QPoint(1599, 0), QPoint(0, 799), QPoint(1599, 799),
                           QPoint(100, 400), QPoint(1560, 780)})
        QCOMPARE(qAlpha(launcher.pixel(p)), 0);
    // The page area is opaque and dark from corner to corner.
    const QRect page(337, 175, 986, 526);
    for (const QPoint p :
         {page.topLeft(), page.topRight(), page.bottomLeft(), page.bottomRight(), page.center()}) {
        const QRgb c = launcher.pixel(p);
        QCOMPARE(qAlpha(c), 255);
        QVERIFY2(qRed(c) < 48 && qGreen(c) < 48 && qBlue(c) < 48,
                 qPrintable(QString::number(c, 16)));
    }
    // The panel's buttons at rest are the launcher's own pixels at the panel's button places.
    const struct
    {
        int id;
        QRect place;
    } buttons[] = {{Pictures::PanelMinimiseNormal, QRect(1325, 171, 24, 24)},
                   {Pictures::PanelCloseNormal, QRect(1349, 153, 28, 28)}};
    for (const auto& b : buttons) {
        const QImage picture = png(b.id);
        const QImage under = launcher.copy(b.place);
        int worst = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                worst =
                    std::max(worst, maxChannelDifference(picture.pixel(x, y), under.pixel(x, y)));
        QVERIFY2(worst <= 12, qPrintable(QStringLiteral("%1 differs by %2").arg(b.id).arg(worst)));
    }
}

void TestSkinCatalogue::icon()
{
    const QByteArray ico = Res::loadResource(Res::Kind::Icon, Res::IDI_MAIN_ICON);
    QVERIFY(ico.size() > 22 + 40);
    const auto* d = reinterpret_cast<const uchar*>(ico.constData());
    QCOMPARE(qFromLittleEndian<quint16>(d + 2), quint16(1)); // icon, not cursor
    QCOMPARE(qFromLittleEndian<quint16>(d + 4), quint16(1)); // one image
    QCOMPARE(int(d[6]), 128);
    QCOMPARE(int(d[7]), 128);
    QCOMPARE(qFromLittleEndian<quint16>(d + 12), quint16(32));
    const quint32 offset = qFromLittleEndian<quint32>(d + 18);
    QCOMPARE(qFromLittleEndian<quint16>(d + offset + 14), quint16(32));

    QBuffer buffer;
    buffer.setData(ico);
    QImageReader reader(&buffer, "ico");
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(128, 128));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(64, 64)), 255);
}

void TestSkinCatalogue::keyBitmap()
{
    const QByteArray bmp = Res::loadResource(Res::Kind::Bitmap, Res::IDB_KEY_BITMAP);
    QVERIFY(bmp.startsWith("BM"));
    const auto* d = reinterpret_cast<const uchar*>(bmp.constData());
    QCOMPARE(qFromLittleEndian<qint32>(d + 18), 986);
    QCOMPARE(qFromLittleEndian<qint32>(d + 22), 526);
    QCOMPARE(qFromLittleEndian<quint16>(d + 28), quint16(4));

    const QImage image = QImage::fromData(bmp, "BMP");
    QCOMPARE(image.size(), QSize(986, 526));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(0, 255, 0))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is not pure green").arg(x).arg(y)));
}

QTEST_GUILESS_MAIN(TestSkinCatalogue)
#include "tst_skincatalogue.moc"
