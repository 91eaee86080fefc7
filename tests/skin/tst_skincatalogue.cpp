#include "res/resources.h"
#include "skin/pictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <QtEndian>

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

int maxChannelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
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
    void titleStripTiles();
    void hoverPicturesAreLit_data();
    void hoverPicturesAreLit();
    void overlayPictures();
    void launcherLayout();
    void icon();
    void keyBitmap();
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

void TestSkinCatalogue::titleStripTiles()
{
    // Tiling the middle piece between the ends must leave no visible seam.
    const QImage left = png(Pictures::TitleLeft);
    const QImage middle = png(Pictures::TitleMiddle);
    const QImage right = png(Pictures::TitleRight);
    for (int y = 0; y < 30; ++y) {
        QCOMPARE(middle.pixel(0, y), middle.pixel(1, y));
        QCOMPARE(left.pixel(left.width() - 1, y), middle.pixel(0, y));
        QCOMPARE(right.pixel(0, y), middle.pixel(1, y));
    }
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
