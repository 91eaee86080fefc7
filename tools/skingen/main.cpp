// Draws every picture of the client's skin and writes it where the build picks it up:
//   <res>/png/<id>.png, <res>/png/<id>@2x.png, <res>/icon/273.ico, <res>/bitmap/318.bmp
// Each PNG picture is drawn twice from the same vector artwork: once at its own size and once at
// twice its size for screens of device pixel ratio 2 (drawn at that size, not enlarged), so both
// show the same picture, the second with sharp edges. Every drawing works in the 1x picture's
// coordinates; the painter of an image with device pixel ratio 2 draws it twice as fine.
// One dark-and-gold style throughout: bronze-black panels, gold frames and labels, crimson for the
// round launcher buttons. The PNG colour type of each file follows from the QImage format it is
// saved from: RGB32 gives type 2, ARGB32 type 6, Indexed8 type 3.

#include "skin/labelface.h"

#include <QColor>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// ---- palette ---------------------------------------------------------------------------------

const QColor kGoldLight(248, 228, 162);
const QColor kGold(214, 174, 92);
const QColor kGoldDark(138, 100, 36);
const QColor kGoldDeep(82, 58, 20);
const QColor kInk(10, 8, 6);
const QColor kLabelGold(228, 196, 124);
const QColor kLabelBright(255, 246, 220);

// Set once in main before the first picture is drawn. The savers append "/png/...", "/icon/..." or
// "/bitmap/..." to it.
QString g_out;
// Only fail() clears it and nothing sets it back, so one failed picture makes main return 1 while
// the remaining pictures are still written.
bool g_ok = true;
// The scale the pictures are being drawn at: 1, or 2 for the @2x set.
int g_scale = 1;

// A picture of w x h pixels at the current scale; painters on it draw in 1x coordinates.
QImage canvas(int w, int h, QImage::Format format)
{
    // The pixels start out uninitialised, so each caller has to cover the whole picture: by
    // fill(), or row by row as stripBase does.
    QImage img(w * g_scale, h * g_scale, format);
    // Has to be set before a painter is opened on the image, since the painter takes its scaling
    // from it. A 28 x 26 button at scale 2 has 56 x 52 pixels and is still drawn in 28 x 26
    // coordinates.
    img.setDevicePixelRatio(g_scale);
    return img;
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    // Linear in each channel, alpha included: t = 0 gives a, t = 1 gives b. t is not clamped, so
    // the caller keeps it within 0..1.
    return QColor::fromRgbF(
        a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QImage transparent(int w, int h)
{
    // Premultiplied is the format QPainter blends in most directly; savePng turns the result into
    // straight alpha when it converts.
    QImage img = canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// The skin's typefaces, the same the client draws the title buttons' faces with.
using LabelFaces::cjkFont;
using LabelFaces::serifFont;

QLinearGradient goldGradient(qreal top, qreal bottom, bool bright = false)
{
    // top and bottom are absolute y coordinates of the painter, not fractions of the shape, so a
    // shape that moves needs its gradient built again with the new values. The two stops at 0.45
    // and 0.55 lie close together: the sudden step from light to dark there is what reads as
    // polished metal.
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0.0, bright ? QColor(255, 246, 200) : kGoldLight);
    g.setColorAt(0.45, bright ? QColor(240, 200, 110) : kGold);
    g.setColorAt(0.55, bright ? QColor(190, 140, 56) : kGoldDark);
    g.setColorAt(1.0, bright ? QColor(236, 196, 110) : QColor(196, 152, 70));
    return g;
}

QPainterPath diamond(QPointF c, qreal rx, qreal ry)
{
    // rx and ry are half extents: the shape reaches from c.x - rx to c.x + rx, and the same for y.
    QPainterPath p;
    p.moveTo(c.x(), c.y() - ry);
    p.lineTo(c.x() + rx, c.y());
    p.lineTo(c.x(), c.y() + ry);
    p.lineTo(c.x() - rx, c.y());
    p.closeSubpath();
    return p;
}

void fillGem(QPainter& p, QPointF c, qreal rx, qreal ry)
{
    // Pen and brush stay changed on the painter after the call, so code that draws next has to set
    // its own. The 1-wide outline is centred on the edge and adds up to half a unit around rx and
    // ry.
    p.setPen(QPen(kGoldDeep, 1));
    p.setBrush(goldGradient(c.y() - ry, c.y() + ry));
    p.drawPath(diamond(c, rx, ry));
}

// A run of gold that fades out towards `to`.
void fadingLine(QPainter& p, QPointF from, QPointF to, qreal width, int alpha)
{
    // The gradient runs between the very end points of the line, so alpha falls from its full
    // value at `from` to nothing at `to` whatever the length or direction. The flat cap keeps the
    // strong end from reaching back past `from`. The pen stays set on the painter afterwards.
    QLinearGradient g(from, to);
    g.setColorAt(0, withAlpha(kGold, alpha));
    g.setColorAt(1, withAlpha(kGold, 0));
    p.setPen(QPen(QBrush(g), width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(from, to);
}

// ---- writers ---------------------------------------------------------------------------------

void fail(const QString& what)
{
    std::fprintf(stderr, "skingen: %s\n", qPrintable(what));
    g_ok = false;
}

void savePng(const QImage& image, int id, QImage::Format format)
{
    const QString suffix = g_scale == 1 ? QString() : QStringLiteral("@%1x").arg(g_scale);
    // The placeholders are filled in the literal before it is joined to g_out, so a percent sign
    // in the folder's name is not taken for one.
    const QString path = g_out + QStringLiteral("/png/%1%2.png").arg(id).arg(suffix);
    // The conversion decides the colour type of the file. An image already in the wanted format
    // passes through unchanged, which keeps the colour table toPalette has built.
    if (!image.convertToFormat(format).save(path, "PNG"))
        fail(QStringLiteral("cannot write ") + path);
}

void saveFile(const QString& relative, const QByteArray& bytes)
{
    QFile f(g_out + QLatin1Char('/') + relative);
    // The folder must exist already; main creates it. A write that takes fewer bytes than given
    // counts as a failure, like a file that cannot be opened.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write ") + f.fileName());
}

// Palette pictures: the few colours of a small opaque picture, rounded until at most 256 remain.
QImage toPalette(const QImage& source)
{
    // Alpha is dropped here, so the source has to be opaque. The cuts writeAll passes in lie
    // wholly inside the launcher's solid frame.
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    // Tries exact colours first and doubles the rounding step until the table fits. It ends at
    // step 64 at the latest: each channel then has 4 possible values, so there can be at most 4 *
    // 4 * 4 = 64 colours.
    for (int step = 1;; step *= 2) {
        auto quant = [step](QRgb c) {
            auto q = [step](int v) {
                // Replaces a value by the middle of its bucket, so that rounding does not darken
                // the picture overall. With step 8, 200 becomes 25 * 8 + 4 = 204 and 255 becomes
                // 31 * 8 + 4 = 252.
                return std::min(255, (v / step) * step + step / 2);
            };
            return step == 1 ? (c | 0xff000000u) : qRgb(q(qRed(c)), q(qGreen(c)), q(qBlue(c)));
        };
        // Maps a rounded colour to its place in the table. Both start empty for each step, since
        // the colours of a finer step are of no use to a coarser one.
        QHash<QRgb, int> index;
        QList<QRgb> table;
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x) {
                const QRgb c = quant(rgb.pixel(x, y));
                if (!index.contains(c)) {
                    index.insert(c, int(table.size()));
                    table.append(c);
                }
            }
        // Too many colours: go round again with twice the step. Nothing has been written to an
        // output image yet.
        if (table.size() > 256)
            continue;
        QImage out(rgb.size(), QImage::Format_Indexed8);
        out.setColorTable(table);
        // The second pass must round with the same quant as the first, so that each colour is
        // found; index.value() would answer 0, the first table entry, for one that is not.
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x)
                out.setPixel(x, y, uint(index.value(quant(rgb.pixel(x, y)))));
        return out;
    }
}

// An icon file with one 128 x 128 image of 32 bits per pixel (bottom-up BGRA and an AND mask).
QByteArray icoFile(const QImage& source)
{
    // Icon pixels are stored with straight alpha, while the drawing is premultiplied.
    const QImage img = source.convertToFormat(QImage::Format_ARGB32);
    // The image is taken to be square: the width serves as the height too. It also has to fit the
    // one-byte size fields of the directory entry.
    const int n = img.width();
    // The mask has one bit per pixel and its rows are padded to whole 32-bit words. For n = 128
    // that is (159 / 32) * 4 = 16 bytes a row, 2048 for the mask, next to 65536 bytes of colour.
    const int maskStride = ((n + 31) / 32) * 4;
    const quint32 pixelBytes = quint32(n * n * 4);
    const quint32 maskBytes = quint32(maskStride * n);
    QByteArray out;
    QDataStream ds(&out, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, whereas ICO fields are little-endian. The casts on
    // the values below fix the width of each field, so they cannot be dropped.
    ds.setByteOrder(QDataStream::LittleEndian);
    // File header: reserved, type 1 for an icon, one image.
    ds << quint16(0) << quint16(1) << quint16(1);
    // Directory entry. The data size counts the 40-byte bitmap header as well, 40 + 65536 + 2048 =
    // 67624 for n = 128. The data starts at 22, right after the 6-byte file header and this
    // 16-byte entry.
    ds << quint8(n) << quint8(n) << quint8(0) << quint8(0) << quint16(1) << quint16(32)
       << quint32(40 + pixelBytes + maskBytes) << quint32(6 + 16);
    // The bitmap header inside an icon gives twice the height, here 256 for 128, because it counts
    // the rows of the colour image and of the mask together.
    ds << quint32(40) << qint32(n) << qint32(2 * n) << quint16(1) << quint16(32) << quint32(0)
       << quint32(pixelBytes + maskBytes) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
    // A positive height in the header means the last row comes first. Rows need no padding, as 4
    // bytes a pixel always end on a 4-byte boundary.
    for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x) {
            const QRgb c = img.pixel(x, y);
            ds << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c)) << quint8(qAlpha(c));
        }
    for (int y = n - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        // A set bit marks a fully transparent pixel; partly transparent ones stay 0 and rely on
        // their alpha. The leftmost pixel is the highest bit: x = 10 goes to byte 1 as 0x80 >> 2 =
        // 0x20.
        for (int x = 0; x < n; ++x)
            if (qAlpha(img.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        // writeRawData puts out the bytes alone; streaming the QByteArray with << would put its
        // length in front.
        ds.writeRawData(row.constData(), int(row.size()));
    }
    return out;
}

// A 4-bit BMP with the standard 16-colour palette, every pixel the pure green entry.
QByteArray greenBmp(int w, int h)
{
    // The order matters: pixels store positions in this table, and pure green stands at position
    // 10.
    static const QRgb vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                 0x008080, 0xc0c0c0, 0x808080, 0xff0000, 0x00ff00, 0xffff00,
                                 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
    const quint8 green = 10;
    // Four bits a pixel, rows padded to whole 32-bit words. For w = 986: (3944 + 31) / 32 = 124
    // words, 496 bytes.
    const int stride = ((w * 4 + 31) / 32) * 4;
    const quint32 pixelBytes = quint32(stride * h);
    // Where the pixels begin: 14 bytes of file header, 40 of bitmap header and 16 palette entries
    // of 4 bytes, 118 in all. It is typed quint32 because it is streamed into the header as a
    // 4-byte field.
    const quint32 offset = 14 + 40 + 16 * 4;
    QByteArray out;
    QDataStream ds(&out, QIODevice::WriteOnly);
    ds.setByteOrder(QDataStream::LittleEndian);
    ds << quint8('B') << quint8('M') << quint32(offset + pixelBytes) << quint16(0) << quint16(0)
       << offset;
    ds << quint32(40) << qint32(w) << qint32(h) << quint16(1) << quint16(4) << quint32(0)
       << pixelBytes << qint32(2835) << qint32(2835) << quint32(16) << quint32(0);
    // Palette entries are stored blue first with a zero fourth byte. The loop writes exactly the
    // 16 entries that the header and the offset count on.
    for (QRgb c : vga)
        ds << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c)) << quint8(0);
    QByteArray row(stride, '\0');
    // Two pixels share a byte, the even x in the high half, so a full pair gives 0xAA. For w = 986
    // that fills 493 bytes; the 3 padding bytes of the row stay zero.
    for (int x = 0; x < w; ++x)
        row[x / 2] = char(row[x / 2] | (x % 2 == 0 ? green << 4 : green));
    // All rows are alike, so one row is built and repeated, and the bottom-up order of the format
    // needs no care.
    for (int y = 0; y < h; ++y)
        ds.writeRawData(row.constData(), int(row.size()));
    return out;
}

// ---- title strip -----------------------------------------------------------------------------

// One column of the strip; every piece starts from it so the pieces meet without a seam.
QColor stripColour(int y)
{
    // Rows 0 and 1 form the lit upper edge, rows 28 and 29 the gold line and dark edge at the
    // bottom, and rows 2 to 27 the gradient between. Meant for y from 0 to 29.
    if (y == 0)
        return QColor(86, 64, 34);
    if (y == 1)
        return QColor(52, 39, 25);
    if (y == 28)
        return QColor(150, 112, 48);
    if (y == 29)
        return QColor(12, 9, 6);
    // Runs from 0 at y = 2 to 1 at y = 27, so mix() stays within its range.
    return mix(QColor(46, 34, 22), QColor(17, 12, 8), (y - 2) / 25.0);
}

QImage stripBase(int w)
{
    QImage img = canvas(w, 30, QImage::Format_RGB32);
    QPainter p(&img);
    // The 30 fills cover the whole picture, which matters as the canvas is not cleared. At scale 2
    // each row comes out two pixels high.
    for (int y = 0; y < 30; ++y)
        p.fillRect(QRect(0, y, w, 1), stripColour(y));
    return img;
}

QImage stripLeft()
{
    QImage img = stripBase(203);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // Crest: a gold lozenge holding a crimson stone.
    fillGem(p, QPointF(15, 14.5), 9, 10.5);
    p.setPen(Qt::NoPen);
    // The centre lies up and to the left of the stone's own centre at (15, 14.5), so the stone
    // looks lit from the upper left.
    QRadialGradient stone(QPointF(14, 12.5), 5);
    stone.setColorAt(0, QColor(255, 120, 100));
    stone.setColorAt(0.6, QColor(170, 28, 22));
    stone.setColorAt(1, QColor(80, 8, 6));
    p.setBrush(stone);
    p.drawPath(diamond(QPointF(15, 14.5), 4.5, 5.5));

    // The game's name, gold letters over a dark shadow.
    QPainterPath name;
    // As a path rather than drawn text, the name can take a gradient fill and an outline. The y
    // value is the baseline of the letters, not their top.
    name.addText(QPointF(31, 21.5), serifFont(19), QStringLiteral("Corvalin"));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawPath(name.translated(1, 1));
    p.setBrush(goldGradient(7, 22));
    p.drawPath(name);
    p.setPen(QPen(withAlpha(kGoldDeep, 120), 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(name);

    // Has to use the same font and text as the path above, since all that follows to the right is
    // placed from this width.
    const qreal nameEnd = 31 + QFontMetricsF(serifFont(19)).horizontalAdvance("Corvalin");
    p.setFont(cjkFont(11, QFont::Medium));
    p.setPen(QColor(0, 0, 0, 160));
    // Shadow first, one unit right and down; the gold text then covers all but its edge.
    p.drawText(QPointF(nameEnd + 6, 21), QStringLiteral("微端"));
    p.setPen(kLabelGold);
    p.drawText(QPointF(nameEnd + 5, 20), QStringLiteral("微端"));

    // The gem moves with the width of the name, while the lines behind it end at fixed places. The
    // lower line starts at nameEnd + 38 and ends at 170, so it fades to the right only while
    // nameEnd is below 132.
    const qreal ornament = nameEnd + 34;
    fillGem(p, QPointF(ornament, 14.5), 3, 3.5);
    fadingLine(p, QPointF(ornament + 4, 14.5), QPointF(196, 14.5), 1.2, 220);
    fadingLine(p, QPointF(ornament + 4, 17.5), QPointF(170, 17.5), 0.8, 90);
    return img;
}

// The minimise button's left edge inside the right end (the end is 92 wide, the button hangs 86
// from the strip's right edge): the ornament keeps to the columns left of it, one column clear.
constexpr int kMinimiseLeft = 92 - 86;

QImage stripRight()
{
    QImage img = stripBase(92);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A recessed tray behind the window buttons, open to the right edge; it starts under the
    // minimise button, so only its rim shows between the buttons.
    QLinearGradient tray(0, 2, 0, 27);
    tray.setColorAt(0, QColor(12, 9, 6, 210));
    tray.setColorAt(1, QColor(30, 22, 14, 210));
    p.setBrush(tray);
    p.setPen(QPen(withAlpha(kGoldDark, 170), 1));
    // The tray runs from 6.5 to 98.5 in a picture 92 wide, so its right side with the rounded
    // corners is cut off and it looks open there.
    p.drawRoundedRect(QRectF(kMinimiseLeft + 0.5, 1.5, 92, 25), 5, 5);
    // The ornament: a gold gem between the strip's middle and the buttons, clear of both the
    // tile seam (column 0) and the minimise button.
    fillGem(p, QPointF(3, 14.5), 1.5, 4);
    return img;
}

// ---- title-bar buttons -----------------------------------------------------------------------

enum class Glyph
{
    Close,
    Maximise,
    Restore,
    Minimise
};

QImage windowButton(Glyph glyph, bool hover)
{
    QImage img = transparent(28, 26);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The half coordinates put the 1-wide outline on whole pixels at scale 1. The plate ends at
    // 25.5 and 23.5, which leaves the same clear margin on all four sides of the 28 x 26 picture.
    const QRectF plate(2.5, 2.5, 23, 21);
    if (hover) {
        QLinearGradient fill(0, plate.top(), 0, plate.bottom());
        // Only the close button lights up crimson and almost solid; the others get a see-through
        // gold, so the strip behind still shows.
        if (glyph == Glyph::Close) {
            fill.setColorAt(0, QColor(226, 84, 62, 235));
            fill.setColorAt(1, QColor(120, 18, 12, 235));
        } else {
            fill.setColorAt(0, QColor(214, 172, 90, 150));
            fill.setColorAt(1, QColor(104, 72, 28, 150));
        }
        p.setBrush(fill);
        p.setPen(QPen(kGoldLight, 1));
    } else {
        p.setBrush(QColor(0, 0, 0, 70));
        p.setPen(QPen(QColor(170, 130, 62, 110), 1));
    }
    p.drawRoundedRect(plate, 3.5, 3.5);

    // Called twice: first in black one unit lower as a shadow, then in the glyph's own colour on
    // top.
    auto drawGlyph = [&](const QColor& colour, QPointF offset) {
        QPen pen(colour, hover ? 1.8 : 1.6, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Guards the translation, and the wider pen set for Minimise, so that neither carries over
        // into the next call.
        p.save();
        p.translate(offset);
        switch (glyph) {
        case Glyph::Close:
            p.drawLine(QPointF(9.5, 8.5), QPointF(18.5, 17.5));
            p.drawLine(QPointF(18.5, 8.5), QPointF(9.5, 17.5));
            break;
        case Glyph::Maximise:
            p.drawRect(QRectF(9.5, 8.5, 9, 9));
            p.drawLine(QPointF(9.5, 10), QPointF(18.5, 10));
            break;
        case Glyph::Restore:
            // The window behind: only its top, its right side and a stub are drawn. The stub stops
            // at 16.5, the right edge of the front window (8.5 + 8), so no line crosses the front
            // one, whose inside is not filled.
            p.drawPolyline(QPolygonF{QPointF(11.5, 8), QPointF(19, 8), QPointF(19, 14.5),
                                     QPointF(16.5, 14.5)});
            p.drawRect(QRectF(8.5, 11, 8, 7));
            break;
        case Glyph::Minimise:
            pen.setWidthF(2.2);
            // The painter holds its own copy of the pen, so the new width counts only once the pen
            // is set again.
            p.setPen(pen);
            p.drawLine(QPointF(9.5, 16.5), QPointF(18.5, 16.5));
            break;
        }
        p.restore();
    };
    drawGlyph(QColor(0, 0, 0, 150), QPointF(0, 1));
    drawGlyph(hover ? kLabelBright : kLabelGold, QPointF(0, 0));
    return img;
}

// ---- message box -----------------------------------------------------------------------------

// The question box's panel at `height` (112 for the plain box). With `inputWell`, the recess the
// input line of a page's prompt sits in, below the two lines of the message.
QImage messageBoxBackground(int height = 112, bool inputWell = false)
{
    const int h = height;
    QImage img = canvas(256, h, QImage::Format_ARGB32_Premultiplied);
    // Fills the whole box and stays visible as the outermost 1-wide border. The layers that follow
    // each leave a rim of the one below: the frame starts at 1 and the panel at 3, which leaves a
    // gold border 2 wide.
    img.fill(kInk);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient frame(0, 0, 256, h);
    frame.setColorAt(0, kGoldLight);
    frame.setColorAt(0.3, kGold);
    frame.setColorAt(0.6, kGoldDark);
    frame.setColorAt(1, kGold);
    p.fillRect(QRect(1, 1, 254, h - 2), frame);

    QLinearGradient panel(0, 3, 0, h - 3);
    panel.setColorAt(0, QColor(36, 27, 18));
    panel.setColorAt(1, QColor(13, 10, 7));
    p.fillRect(QRect(3, 3, 250, h - 6), panel);
    QRadialGradient glow(QPointF(128, 52), 120);
    glow.setColorAt(0, QColor(190, 140, 60, 40));
    glow.setColorAt(1, QColor(190, 140, 60, 0));
    // Starts at 32, below the title band, and ends at 32 + h - 35 = h - 3, the lower edge of the
    // panel.
    p.fillRect(QRect(3, 32, 250, h - 35), glow);

    // Title band.
    QLinearGradient band(0, 3, 0, 30);
    band.setColorAt(0, QColor(74, 44, 24));
    band.setColorAt(1, QColor(30, 18, 10));
    p.fillRect(QRect(3, 3, 250, 27), band);
    p.fillRect(QRect(3, 30, 250, 1), kGoldDark);
    p.fillRect(QRect(3, 31, 250, 1), QColor(0, 0, 0, 140));
    p.fillRect(QRect(3, 3, 250, 1), QColor(255, 220, 150, 50));
    // Both lines start at a gem and fade outwards. The gems are drawn after them, so they cover
    // the strong ends.
    fadingLine(p, QPointF(80, 17.5), QPointF(16, 17.5), 1.2, 220);
    fadingLine(p, QPointF(190, 17.5), QPointF(224, 17.5), 1.2, 220);
    fillGem(p, QPointF(82, 17.5), 3, 4);
    fillGem(p, QPointF(188, 17.5), 3, 4);

    // Inner frame and corner marks of the message area.
    const qreal bottom = h - 6.5;
    p.setPen(QPen(QColor(214, 174, 92, 60), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(7.5, 35.5, 241, bottom - 35.5), 3, 3);
    p.setPen(QPen(withAlpha(kGold, 200), 1.2));
    for (const QPointF& c :
         {QPointF(7.5, 35.5), QPointF(248.5, 35.5), QPointF(7.5, bottom), QPointF(248.5, bottom)}) {
        // The arms of each mark point into the area: to the right from the left corners, down from
        // the upper ones. For h = 112 the upper and lower corners are told apart at (35.5 + 105.5)
        // / 2 = 70.5.
        const qreal dx = c.x() < 128 ? 6 : -6;
        const qreal dy = c.y() < (35.5 + bottom) / 2 ? 6 : -6;
        p.drawPolyline(QPolygonF{QPointF(c.x(), c.y() + dy), c, QPointF(c.x() + dx, c.y())});
    }

    if (inputWell) {
        // A dark recess with a gold hairline, lit along its lower edge as the panel is.
        const QRectF well(26.5, 64.5, 203, 23);
        QLinearGradient fill(0, 64, 0, 88);
        fill.setColorAt(0, QColor(4, 3, 2));
        fill.setColorAt(1, QColor(20, 15, 10));
        p.setBrush(fill);
        p.setPen(QPen(kGoldDark, 1));
        p.drawRoundedRect(well, 2, 2);
        p.setPen(QPen(QColor(0, 0, 0, 160), 1));
        p.drawLine(QPointF(28, 66), QPointF(228, 66));
        p.setPen(QPen(withAlpha(kGold, 90), 1));
        p.drawLine(QPointF(28, 88.5), QPointF(228, 88.5));
    }
    return img;
}

QImage dialogButton(const QString& label, bool confirm, bool hover)
{
    QImage img = transparent(74, 26);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF plate(0.5, 0.5, 73, 25);
    QLinearGradient fill(0, 0, 0, 26);
    QColor border;
    QColor text;
    QColor shadow;
    if (confirm) {
        // The stops at 0.48 and 0.52 make a sharp break across the middle, which gives the gold
        // plate its gloss.
        fill.setColorAt(0, hover ? QColor(255, 240, 186) : QColor(244, 218, 146));
        fill.setColorAt(0.48, hover ? QColor(234, 194, 104) : QColor(208, 166, 82));
        fill.setColorAt(0.52, hover ? QColor(204, 156, 66) : QColor(174, 128, 50));
        fill.setColorAt(1, hover ? QColor(226, 180, 92) : QColor(150, 108, 42));
        border = hover ? QColor(124, 84, 26) : QColor(88, 60, 20);
        text = hover ? QColor(46, 22, 4) : QColor(58, 34, 10);
        // The confirm button has dark letters on gold, so its "shadow" is a light edge below them
        // and they look engraved. The other button has light letters and a dark shadow.
        shadow = QColor(255, 244, 210, 110);
    } else {
        fill.setColorAt(0, hover ? QColor(118, 86, 48) : QColor(72, 54, 34));
        fill.setColorAt(0.5, hover ? QColor(78, 56, 30) : QColor(42, 31, 20));
        fill.setColorAt(1, hover ? QColor(58, 41, 22) : QColor(28, 20, 13));
        border = hover ? kGoldLight : QColor(186, 146, 70);
        text = hover ? kLabelBright : kLabelGold;
        shadow = QColor(0, 0, 0, 170);
    }
    p.setBrush(fill);
    p.setPen(QPen(border, 1));
    p.drawRoundedRect(plate, 4, 4);
    p.setPen(QPen(QColor(255, 250, 230, confirm ? 140 : 50), 1));
    p.drawLine(QPointF(4, 1.5), QPointF(70, 1.5));

    QFont f = cjkFont(13, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    p.setFont(f);
    // The spacing is also added after the last letter, so the text measures 5 wider on the right
    // than it looks. Widening the rectangle by the same 5 moves its centre by 2.5 and puts the
    // visible letters back in the middle of the 74.
    const QRectF textRect(0, 0, 74 + 5, 26);
    p.setPen(shadow);
    p.drawText(textRect.translated(0, 1), Qt::AlignCenter, label);
    p.setPen(text);
    p.drawText(textRect, Qt::AlignCenter, label);
    return img;
}

QImage closeCross()
{
    QImage img = transparent(10, 9);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(240, 212, 140), 1.5, Qt::SolidLine, Qt::RoundCap));
    // With the round caps of a 1.5-wide pen the cross spans 0.75 to 9.25 across and 0.25 to 8.75
    // down, so nothing is cut off by the 10 x 9 picture.
    p.drawLine(QPointF(1.5, 1), QPointF(8.5, 8));
    p.drawLine(QPointF(8.5, 1), QPointF(1.5, 8));
    return img;
}

// ---- busy overlay ----------------------------------------------------------------------------

QImage busyFrame(int litQuarter)
{
    // One quarter is lit per picture, chosen by litQuarter from 0 to 3 in the order of the corners
    // below; a value outside that range lights none.
    QImage img = transparent(23, 23);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(24, 18, 12, 240));
    p.setPen(QPen(withAlpha(kGoldDark, 230), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, 22, 22), 3, 3);
    // Quarters in clockwise order: top left, top right, bottom right, bottom left.
    const QPointF corners[4] = {QPointF(3, 3), QPointF(12, 3), QPointF(12, 12), QPointF(3, 12)};
    for (int q = 0; q < 4; ++q) {
        const QRectF r(corners[q], QSizeF(8, 8));
        if (q == litQuarter) {
            p.setPen(QPen(kGoldLight, 1));
            // The gradient is built from the quarter's own top and bottom, because its coordinates
            // are absolute.
            p.setBrush(goldGradient(r.top(), r.bottom(), true));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(66, 50, 30));
        }
        // Half a unit in on each side keeps the 1-wide outline of the lit quarter within its 8 x 8
        // cell.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
    }
    return img;
}

// ---- launcher --------------------------------------------------------------------------------

const QRectF kFrame(297, 135, 1090, 606);
// Ends at x = 1323, which leaves the column between it and the frame's right edge for the two
// round buttons. Its size, 986 x 526, is the one writeAll gives the green bitmap.
const QRect kPage(337, 175, 986, 526);
// Written as the top left corner plus half the size of the square that writeAll cuts for this
// button: 24 x 24 at (1325, 171) here, 28 x 28 at (1349, 153) for the close button. If a centre
// moves, its rectangle has to move with it.
const QPointF kMinCentre(1325 + 12, 171 + 12);
const QPointF kCloseCentre(1349 + 14, 153 + 14);

enum class RoundState
{
    Normal,
    Hover,
    Pressed
};

// The launcher's round crimson buttons with a gold rim.
void roundButton(QPainter& p, QPointF c, qreal r, bool close, RoundState state)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The bright spot sits up and to the left of the middle, so the disc looks like a ball lit
    // from there. The states differ in these colours, in the rim and gloss, and in the glyph's
    // position.
    QRadialGradient sphere(c + QPointF(-r * 0.35, -r * 0.45), r * 1.5);
    switch (state) {
    case RoundState::Normal:
        sphere.setColorAt(0, QColor(240, 104, 84));
        sphere.setColorAt(0.5, QColor(178, 34, 26));
        sphere.setColorAt(1, QColor(84, 10, 8));
        break;
    case RoundState::Hover:
        sphere.setColorAt(0, QColor(255, 160, 132));
        sphere.setColorAt(0.5, QColor(224, 62, 44));
        sphere.setColorAt(1, QColor(120, 22, 14));
        break;
    case RoundState::Pressed:
        sphere.setColorAt(0, QColor(176, 56, 44));
        sphere.setColorAt(0.5, QColor(120, 20, 16));
        sphere.setColorAt(1, QColor(60, 6, 4));
        break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(sphere);
    p.drawEllipse(c, r, r);
    QLinearGradient rim(c.x(), c.y() - r, c.x(), c.y() + r);
    rim.setColorAt(0, state == RoundState::Hover ? QColor(255, 246, 200) : kGoldLight);
    rim.setColorAt(0.5, kGold);
    rim.setColorAt(1, kGoldDark);
    p.setPen(QPen(QBrush(rim), 1.6));
    p.setBrush(Qt::NoBrush);
    // The radius is smaller by half the pen's width, so the outer edge of the rim falls exactly on
    // r and does not spill into the socket.
    p.drawEllipse(c, r - 0.8, r - 0.8);
    // Gloss.
    QLinearGradient gloss(c.x(), c.y() - r, c.x(), c.y());
    gloss.setColorAt(0, QColor(255, 255, 255, state == RoundState::Pressed ? 40 : 90));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    p.drawEllipse(QRectF(c.x() - r * 0.6, c.y() - r * 0.85, r * 1.2, r * 0.8));

    // A pressed button's glyph moves down a little, shadow included, so it looks pushed in.
    const QPointF shift = state == RoundState::Pressed ? QPointF(0, 0.7) : QPointF(0, 0);
    const qreal g = r * 0.42;
    // Pass 0 draws the dark shadow 0.8 lower, pass 1 the light glyph over it.
    for (int pass = 0; pass < 2; ++pass) {
        const QColor colour = pass == 0 ? QColor(60, 0, 0, 170) : QColor(255, 240, 214);
        const QPointF o = c + shift + (pass == 0 ? QPointF(0, 0.8) : QPointF(0, 0));
        p.setPen(QPen(colour, close ? 2.0 : 2.2, Qt::SolidLine, Qt::RoundCap));
        if (close) {
            p.drawLine(o + QPointF(-g, -g), o + QPointF(g, g));
            p.drawLine(o + QPointF(g, -g), o + QPointF(-g, g));
        } else {
            p.drawLine(o + QPointF(-g, 0), o + QPointF(g, 0));
        }
    }
    p.restore();
}

// Gold filigree at one corner of the frame; (sx, sy) point into the frame.
void cornerOrnament(QPainter& p, QPointF corner, qreal sx, qreal sy)
{
    p.save();
    p.translate(corner);
    // The ornament is drawn for the top left corner only; a factor of -1 mirrors it for the
    // others. The mirroring applies to the gradient too, so the light end of the gold faces the
    // frame's edge at the bottom corners as well.
    p.scale(sx, sy);
    QPainterPath curl;
    curl.moveTo(6, 70);
    curl.cubicTo(6, 30, 20, 10, 70, 6);
    // Starts a second, separate curve. Both are open, so the brush has to be off or their insides
    // would be filled.
    curl.moveTo(14, 46);
    curl.cubicTo(16, 26, 26, 16, 46, 14);
    p.setBrush(Qt::NoBrush);
    // A wider dark stroke under the gold one leaves a dark edge about 0.9 wide on either side.
    p.setPen(QPen(QColor(0, 0, 0, 150), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(curl);
    p.setPen(QPen(QBrush(goldGradient(0, 70)), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(curl);
    fillGem(p, QPointF(16, 16), 7, 7);
    fillGem(p, QPointF(74, 6), 3.5, 3.5);
    fillGem(p, QPointF(6, 74), 3.5, 3.5);
    p.restore();
}

QImage launcherBase()
{
    QImage img = transparent(1600, 800);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Soft shadow around the frame: the only partly transparent area besides the edges.
    p.setPen(Qt::NoPen);
    // Eighteen faint layers, each one unit smaller than the last, add up towards the frame: one
    // layer at the outer rim, all of them next to the frame, where the shadow gets to a little
    // under half opaque. The shift of 4 down makes it fall below the frame.
    for (int i = 18; i > 0; --i) {
        p.setBrush(QColor(0, 0, 0, 9));
        p.drawRoundedRect(kFrame.adjusted(-i, -i + 4, i, i + 4), 16 + i, 16 + i);
    }

    // Frame body: dark bronze with a fine diagonal grain.
    QPainterPath body;
    body.addRoundedRect(kFrame, 16, 16);
    QLinearGradient bronze(0, kFrame.top(), 0, kFrame.bottom());
    bronze.setColorAt(0, QColor(52, 38, 24));
    bronze.setColorAt(0.15, QColor(30, 22, 14));
    bronze.setColorAt(0.85, QColor(24, 18, 11));
    bronze.setColorAt(1, QColor(44, 32, 20));
    p.setBrush(bronze);
    p.drawPath(body);
    p.save();
    // Keeps the grain inside the rounded frame. The restore after the loop matters: the banner and
    // the pendant reach outside the frame and would be cut off by this clip.
    p.setClipPath(body);
    p.setPen(QPen(QColor(255, 220, 160, 9), 1));
    // Each line moves 606 to the right while it falls by the frame's height of 606, so it runs at
    // 45 degrees. The loop therefore starts far left of the frame to reach its lower left part,
    // and the clip trims what sticks out.
    for (int d = -600; d < 1200; d += 5)
        p.drawLine(QPointF(kFrame.left() + d, kFrame.top()),
                   QPointF(kFrame.left() + d + 606, kFrame.bottom()));
    p.restore();

    // Gold borders.
    QLinearGradient goldEdge(kFrame.topLeft(), kFrame.bottomRight());
    goldEdge.setColorAt(0, kGoldLight);
    goldEdge.setColorAt(0.25, kGold);
    goldEdge.setColorAt(0.5, kGoldDark);
    goldEdge.setColorAt(0.75, kGold);
    goldEdge.setColorAt(1, kGoldLight);
    p.setBrush(Qt::NoBrush);
    // Same path as the gold border that follows but 2 wider, so a dark line of 1 stays visible on
    // both sides of the gold.
    p.setPen(QPen(QColor(0, 0, 0, 200), 5));
    p.drawRoundedRect(kFrame.adjusted(1.5, 1.5, -1.5, -1.5), 15, 15);
    p.setPen(QPen(QBrush(goldEdge), 3));
    p.drawRoundedRect(kFrame.adjusted(1.5, 1.5, -1.5, -1.5), 15, 15);
    p.setPen(QPen(withAlpha(kGold, 110), 1));
    p.drawRoundedRect(kFrame.adjusted(9.5, 9.5, -9.5, -9.5), 10, 10);

    // The well the login page sits in: a gold lip, a dark bevel, then the dark page area itself.
    const QRectF well = QRectF(kPage).adjusted(-6, -6, 6, 6);
    p.setPen(QPen(QBrush(goldEdge), 2));
    p.setBrush(QColor(6, 5, 4));
    p.drawRoundedRect(well.adjusted(-1, -1, 1, 1), 4, 4);
    p.setPen(QPen(QColor(0, 0, 0, 255), 2));
    p.drawRect(QRectF(kPage).adjusted(-2, -2, 2, 2));
    QRadialGradient vignette(QRectF(kPage).center(), 620);
    vignette.setColorAt(0, QColor(24, 19, 13));
    vignette.setColorAt(1, QColor(8, 6, 5));
    p.setPen(Qt::NoPen);
    // Comes after the bevel, whose lines surround the page, and covers exactly the page rectangle.
    p.fillRect(kPage, vignette);
    // A faint emblem, seen until the page arrives.
    {
        QPainterPath mark;
        QFont f = serifFont(96);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 18);
        mark.addText(0, 0, f, QStringLiteral("CORVALIN"));
        const QRectF b = mark.boundingRect();
        // Centres the letters by their real outline. Centring by the text's advance would count
        // the spacing after the last letter and push the word to the left.
        mark.translate(QRectF(kPage).center() - b.center());
        p.setBrush(QColor(214, 174, 92, 14));
        p.drawPath(mark);
    }

    cornerOrnament(p, kFrame.topLeft() + QPointF(4, 4), 1, 1);
    cornerOrnament(p, kFrame.topRight() + QPointF(-4, 4), -1, 1);
    cornerOrnament(p, kFrame.bottomLeft() + QPointF(4, -4), 1, -1);
    cornerOrnament(p, kFrame.bottomRight() + QPointF(-4, -4), -1, -1);

    // Side gems halfway down the frame.
    fillGem(p, QPointF(kFrame.left() + 20, (kFrame.top() + kFrame.bottom()) / 2), 6, 14);
    fillGem(p, QPointF(kFrame.right() - 20, 450), 6, 14);

    // Banner: swept wings, a plaque and the game's name.
    const qreal cx = kFrame.center().x();
    // side is -1 for the left wing and 1 for the right; multiplying each x offset by it mirrors
    // the shape about the frame's centre.
    for (int side = -1; side <= 1; side += 2) {
        QPainterPath wing;
        wing.moveTo(cx + side * 250, 96);
        wing.cubicTo(cx + side * 330, 80, cx + side * 390, 104, cx + side * 430, 134);
        wing.cubicTo(cx + side * 380, 118, cx + side * 320, 116, cx + side * 250, 132);
        wing.closeSubpath();
        QPainterPath feather;
        feather.moveTo(cx + side * 250, 106);
        feather.cubicTo(cx + side * 310, 96, cx + side * 360, 110, cx + side * 400, 128);
        p.setPen(QPen(QColor(0, 0, 0, 170), 4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(wing);
        p.setPen(QPen(kGoldDeep, 1));
        p.setBrush(goldGradient(80, 134));
        p.drawPath(wing);
        p.setPen(QPen(QColor(90, 60, 20, 180), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(feather);
    }
    QPainterPath plaque;
    plaque.moveTo(cx - 262, 104);
    plaque.lineTo(cx - 236, 62);
    plaque.lineTo(cx + 236, 62);
    plaque.lineTo(cx + 262, 104);
    plaque.lineTo(cx + 236, 146);
    plaque.lineTo(cx - 236, 146);
    plaque.closeSubpath();
    // Dark halo: the gold outline drawn over it is 3 wide against 6, so 1.5 of it shows around the
    // plaque.
    p.setPen(QPen(QColor(0, 0, 0, 190), 6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(plaque);
    QLinearGradient plaqueFill(0, 62, 0, 146);
    plaqueFill.setColorAt(0, QColor(70, 30, 22));
    plaqueFill.setColorAt(0.5, QColor(36, 14, 10));
    plaqueFill.setColorAt(1, QColor(58, 24, 16));
    p.setBrush(plaqueFill);
    p.setPen(QPen(QBrush(goldGradient(62, 146)), 3));
    p.drawPath(plaque);
    p.setPen(QPen(withAlpha(kGold, 120), 1));
    p.setBrush(Qt::NoBrush);
    QPainterPath inner;
    inner.moveTo(cx - 250, 104);
    inner.lineTo(cx - 229, 70);
    inner.lineTo(cx + 229, 70);
    inner.lineTo(cx + 250, 104);
    inner.lineTo(cx + 229, 138);
    inner.lineTo(cx - 229, 138);
    inner.closeSubpath();
    p.drawPath(inner);
    fillGem(p, QPointF(cx - 262, 104), 8, 12);
    fillGem(p, QPointF(cx + 262, 104), 8, 12);
    fillGem(p, QPointF(cx, 62), 12, 9);

    QPainterPath title;
    QFont titleFont = serifFont(54);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    title.addText(0, 0, titleFont, QStringLiteral("CORVALIN"));
    const QRectF tb = title.boundingRect();
    title.translate(QPointF(cx, 104) - tb.center());
    p.setPen(Qt::NoPen);
    // Glow: six strokes from 12 wide down to 2, each nearly transparent. They overlap most next to
    // the letters, so the glow is strongest there and fades outwards.
    for (int i = 6; i > 0; --i) {
        p.setPen(
            QPen(QColor(255, 190, 90, 12), i * 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(title);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 200));
    p.drawPath(title.translated(2, 3));
    // Read from the bounds after the move, since the gradient needs the y values at which the
    // letters now stand.
    p.setBrush(goldGradient(title.boundingRect().top(), title.boundingRect().bottom(), true));
    p.setPen(QPen(QColor(70, 40, 10), 1.2));
    p.drawPath(title);

    // Subtitle under the frame's top edge, left of the page: the window's own name.
    p.setFont(cjkFont(15, QFont::Bold));
    p.setPen(QColor(0, 0, 0, 180));
    // The row from 147 to 167 lies between the plaque, whose shape ends at 146, and the gold lip
    // around the page, which begins at 167.
    p.drawText(QRectF(cx - 120, 147, 240, 20).translated(1, 1), Qt::AlignCenter,
               QStringLiteral("《Corvalin》微端"));
    p.setPen(kLabelGold);
    p.drawText(QRectF(cx - 120, 147, 240, 20), Qt::AlignCenter, QStringLiteral("《Corvalin》微端"));

    // Pendant under the frame.
    p.setPen(QPen(QColor(0, 0, 0, 160), 3));
    p.drawLine(QPointF(cx, kFrame.bottom() - 2), QPointF(cx, kFrame.bottom() + 14));
    fillGem(p, QPointF(cx, kFrame.bottom() + 4), 10, 14);
    fadingLine(p, QPointF(cx - 14, kFrame.bottom() - 12), QPointF(cx - 220, kFrame.bottom() - 12),
               1.4, 200);
    fadingLine(p, QPointF(cx + 14, kFrame.bottom() - 12), QPointF(cx + 220, kFrame.bottom() - 12),
               1.4, 200);

    // Sockets that hold the panel's two round buttons.
    for (const auto& [c, r] : {std::pair{kMinCentre, 12.0}, std::pair{kCloseCentre, 14.0}}) {
        QRadialGradient socket(c, r);
        socket.setColorAt(0.7, QColor(0, 0, 0));
        socket.setColorAt(1, QColor(30, 22, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(socket);
        p.drawEllipse(c, r, r);
    }
    return img;
}

// The part `rect` (1x coordinates) of a picture drawn at the current scale.
QImage cut(const QImage& picture, const QRect& rect)
{
    // copy() counts in pixels, hence the factor. At scale 2 the rectangle (1325, 171, 24, 24)
    // becomes (2650, 342, 48, 48).
    QImage part = picture.copy(QRect(rect.topLeft() * g_scale, rect.size() * g_scale));
    // Lets drawLauncherButtons go on painting on the part in 1x coordinates.
    part.setDevicePixelRatio(g_scale);
    return part;
}

void drawLauncherButtons(QImage& img, QPointF origin, RoundState minState, RoundState closeState)
{
    QPainter p(&img);
    // Lets the launcher's own coordinates be used on a cut-out piece. With origin (1325, 171) the
    // minimise centre (1337, 183) lands on (12, 12), the middle of its 24 x 24 picture; for the
    // whole launcher the origin is (0, 0).
    p.translate(-origin);
    roundButton(p, kMinCentre, 10, false, minState);
    roundButton(p, kCloseCentre, 12, true, closeState);
}

// ---- icon ------------------------------------------------------------------------------------

QImage appIcon()
{
    QImage img = transparent(128, 128);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(64, 64);
    QRadialGradient shadow(c + QPointF(0, 3), 63);
    shadow.setColorAt(0.85, QColor(0, 0, 0, 150));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(c + QPointF(0, 3), 63, 63);

    QLinearGradient ring(0, 4, 0, 124);
    ring.setColorAt(0, kGoldLight);
    ring.setColorAt(0.45, kGold);
    ring.setColorAt(0.55, kGoldDark);
    ring.setColorAt(1, kGold);
    p.setBrush(ring);
    p.drawEllipse(c, 59, 59);
    QRadialGradient disc(c + QPointF(-14, -18), 70);
    disc.setColorAt(0, QColor(74, 32, 22));
    disc.setColorAt(0.6, QColor(34, 14, 10));
    disc.setColorAt(1, QColor(16, 8, 6));
    p.setBrush(disc);
    // The disc of 51 on the ring of 59 leaves a gold band 8 wide.
    p.drawEllipse(c, 51, 51);
    p.setPen(QPen(withAlpha(kGold, 150), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 46, 46);
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(c);
        p.rotate(45 * i);
        // Drawn at the top and turned about the centre by multiples of 45 degrees. The gem covers
        // the radii 55 - 4 = 51 to 55 + 4 = 59, just the width of the gold band, and its long axis
        // points to the centre.
        fillGem(p, QPointF(0, -55), 3, 4);
        p.restore();
    }

    QPainterPath letter;
    letter.addText(0, 0, serifFont(84), QStringLiteral("C"));
    const QRectF b = letter.boundingRect();
    letter.translate(c - b.center() + QPointF(-2, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 190));
    p.drawPath(letter.translated(2, 3));
    p.setBrush(
        goldGradient(b.top() + c.y() - b.center().y(), b.bottom() + c.y() - b.center().y(), true));
    p.setPen(QPen(QColor(80, 44, 10), 1.2));
    p.drawPath(letter);
    fillGem(p, c + QPointF(6, 0), 6, 9);
    return img;
}

// ---- catalogue -------------------------------------------------------------------------------

void writeAll()
{
    // Runs once per scale and expects g_scale and g_out to be set. The picture numbers are the
    // same both times; only the suffix that savePng adds keeps the two sets apart.
    const auto rgb = QImage::Format_RGB32;
    const auto rgba = QImage::Format_ARGB32;

    // Both columns are alike, so the picture can be repeated to any width without a visible joint.
    savePng(stripBase(2), 172, rgb);
    savePng(stripLeft(), 203, rgb);
    savePng(stripRight(), 206, rgb);

    // Window buttons: the pressed picture is the normal one; the hover picture is the lit form.
    struct WindowButton
    {
        Glyph glyph;
        int normal, hover, pressed;
    };
    for (const WindowButton& b :
         {WindowButton{Glyph::Close, 207, 208, 227}, WindowButton{Glyph::Maximise, 220, 213, 228},
          WindowButton{Glyph::Restore, 221, 217, 229},
          WindowButton{Glyph::Minimise, 209, 210, 230}}) {
        savePng(windowButton(b.glyph, false), b.normal, rgba);
        savePng(windowButton(b.glyph, true), b.hover, rgba);
        savePng(windowButton(b.glyph, false), b.pressed, rgba);
    }

    // The labelled buttons, drawn by the routine the client draws a face with when the player
    // moves the key it names.
    for (const LabelFaces::Face& face : LabelFaces::kFaces) {
        const QString key = QString::fromUtf16(face.key);
        // The client moves the committed icon and label by the table's layout.
        const qreal labelWidth =
            QFontMetricsF(cjkFont(12)).horizontalAdvance(QString::fromUtf16(face.label));
        // The widths are measured with the fonts found on the machine that runs the tool, and
        // compared exactly. A different font or text measure makes the run fail through fail(),
        // but the pictures are still written.
        if (labelWidth != face.labelWidth ||
            LabelFaces::keyText(face, key).contentLeft != face.contentLeft)
            fail(QStringLiteral("the layout of picture %1 is not the table's (label %2 wide, "
                                "icon at %3)")
                     .arg(face.normal)
                     .arg(labelWidth)
                     .arg(LabelFaces::keyText(face, key).contentLeft));
        // The scale is passed in because g_scale is private to this program; it has to be the same
        // value that savePng takes its suffix from.
        savePng(LabelFaces::draw(face, key, false, g_scale), face.normal, rgba);
        savePng(LabelFaces::draw(face, key, true, g_scale), face.hover, rgba);
        savePng(LabelFaces::draw(face, key, false, g_scale), face.pressed, rgba);
    }

    QImage mask = canvas(1, 1, QImage::Format_ARGB32);
    mask.fill(QColor(0, 0, 0, 230));
    savePng(mask, 275, rgba);
    for (int i = 0; i < 4; ++i)
        savePng(busyFrame(i), 276 + i, rgba);

    savePng(messageBoxBackground(), 304, rgba);
    savePng(messageBoxBackground(140, true), 305, rgba);
    // In both pairs the lit picture has the lower number: 313 goes with 314, and 311 with 312.
    savePng(dialogButton(QStringLiteral("确定"), true, false), 314, rgba);
    savePng(dialogButton(QStringLiteral("确定"), true, true), 313, rgba);
    savePng(dialogButton(QStringLiteral("取消"), false, false), 312, rgba);
    savePng(dialogButton(QStringLiteral("取消"), false, true), 311, rgba);
    savePng(closeCross(), 316, rgba);

    // The launcher shows its buttons at rest; the panel's palette pictures are cut from the same
    // artwork with each state drawn in, so they sit on the launcher without a seam.
    const QImage base = launcherBase();
    // The copy shares its pixels with base until a painter opens on it and then gets its own. base
    // thus keeps its empty sockets for the cuts below; cutting from launcher would leave the
    // resting button under each state.
    QImage launcher = base;
    drawLauncherButtons(launcher, QPointF(0, 0), RoundState::Normal, RoundState::Normal);
    savePng(launcher, 319, rgba);
    const RoundState states[3] = {RoundState::Normal, RoundState::Hover, RoundState::Pressed};
    for (int i = 0; i < 3; ++i) {
        const QRect minRect(1325, 171, 24, 24);
        QImage minimise = cut(base, minRect);
        // Both buttons are drawn each time, but the close button starts at x = 1351 and this piece
        // ends at 1349, so only the minimise button shows. Likewise the minimise button ends at
        // 1347, left of the close piece, and its state there makes no difference.
        drawLauncherButtons(minimise, minRect.topLeft(), states[i], RoundState::Normal);
        // Numbers 320 to 322 hold the minimise button and 323 to 325 the close button, each in the
        // order of states.
        savePng(toPalette(minimise), 320 + i, QImage::Format_Indexed8);
        const QRect closeRect(1349, 153, 28, 28);
        QImage close = cut(base, closeRect);
        drawLauncherButtons(close, closeRect.topLeft(), RoundState::Normal, states[i]);
        savePng(toPalette(close), 323 + i, QImage::Format_Indexed8);
    }

    // The icon and the key bitmap exist once, at their own sizes.
    if (g_scale == 1) {
        saveFile(QStringLiteral("icon/273.ico"), icoFile(appIcon()));
        saveFile(QStringLiteral("bitmap/318.bmp"), greenBmp(986, 526));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Has to happen before the application object is made, because that is when Qt picks its
    // platform. "offscreen" lets the tool run on a build machine without a display; a value
    // already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Needed although no window is opened: fonts and text drawing work only once a QGuiApplication
    // exists.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name is the first entry, so exactly one argument is expected. Wrong usage
    // returns 2, which sets it apart from the 1 for a failed picture.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: corvalin-skingen <resource folder, e.g. src/res>\n");
        return 2;
    }
    g_out = args.at(1);
    for (const char* sub : {"png", "icon", "bitmap"})
        QDir().mkpath(g_out + QLatin1Char('/') + QLatin1String(sub));
    for (const int scale : {1, 2}) {
        // Must come before writeAll, as canvas, cut and savePng all read it.
        g_scale = scale;
        writeAll();
    }
    return g_ok ? 0 : 1;
}
