/*
 * Paints title-bar button faces and fits a key's name onto their plates. keyText() settles the
 * layout: the key's font and text first, then where the centred row of icon, label and key begins;
 * draw() and renamed() both place their parts by it. pictures() returns the loaded pictures when
 * they already name the key, else has renamed() build new ones from them. Painting is in 1x pixels
 * through the image's device pixel ratio; only the copying of columns in renamed() counts real
 * pixels.
 */
#include "skin/labelface.h"

#include "skin/pictures.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace LabelFaces {

namespace {

const QColor kGoldLight(248, 228, 162);
const QColor kLabelGold(228, 196, 124);
const QColor kLabelBright(255, 246, 220);

// The icon's 12 x 12 box and the gap after it; the gap between label and key.
constexpr qreal kIconBox = 12;
constexpr qreal kIconGap = 4;
constexpr qreal kKeyGap = 3;
constexpr qreal kKeyBaseline = 16;

// Draws in a 12 x 12 box whose top left corner is `at`. Pen, brush and shift are undone at the
// end, so the caller's painter is left as it was.
void drawIcon(QPainter& p, Icon icon, QPointF at, const QColor& colour)
{
    p.save();
    p.translate(at);
    p.setPen(QPen(colour, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case Icon::Server:
        p.drawEllipse(QPointF(6, 6), 5.5, 5.5);
        p.drawEllipse(QPointF(6, 6), 2.4, 5.5);
        p.drawLine(QPointF(0.5, 6), QPointF(11.5, 6));
        break;
    case Icon::Refresh: {
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc
        // starts at 60 degrees, where the arrow head sits, and runs for 290, leaving a gap of 70.
        p.drawArc(QRectF(1.2, 1.2, 9.6, 9.6), 60 * 16, 290 * 16);
        QPainterPath head;
        head.moveTo(8.6, 0.2);
        head.lineTo(11.8, 2.6);
        head.lineTo(8.0, 4.4);
        head.closeSubpath();
        p.setBrush(colour);
        p.drawPath(head);
        break;
    }
    case Icon::Trash:
        p.drawLine(QPointF(0.8, 2.5), QPointF(11.2, 2.5));
        p.drawLine(QPointF(4.2, 0.6), QPointF(7.8, 0.6));
        p.drawPolyline(
            QPolygonF{QPointF(2, 2.5), QPointF(3, 11.5), QPointF(9, 11.5), QPointF(10, 2.5)});
        p.drawLine(QPointF(4.8, 5), QPointF(5, 9.5));
        p.drawLine(QPointF(7.2, 5), QPointF(7, 9.5));
        break;
    case Icon::Key:
        p.drawEllipse(QPointF(3.2, 6), 2.8, 2.8);
        p.drawLine(QPointF(6, 6), QPointF(11.8, 6));
        p.drawLine(QPointF(9.4, 6), QPointF(9.4, 8.8));
        p.drawLine(QPointF(11.4, 6), QPointF(11.4, 8.2));
        break;
    case Icon::Expand:
        // One corner bracket, turned about the box's centre in quarter turns; the inner save and
        // restore keep the turns from adding up.
        for (int corner = 0; corner < 4; ++corner) {
            p.save();
            p.translate(6, 6);
            p.rotate(90 * corner);
            p.drawPolyline(QPolygonF{QPointF(-5.5, -2), QPointF(-5.5, -5.5), QPointF(-2, -5.5)});
            p.restore();
        }
        break;
    }
    p.restore();
}

void drawPlate(QPainter& p, const Face& face, bool hover)
{
    // The half-pixel inset puts the one-pixel frame on whole pixels: a plate 97 wide runs from 0.5
    // to 96.5, so its frame fills columns 0 and 96 exactly.
    const QRectF plate(0.5, 0.5, face.plateWidth - 1, 23);
    QLinearGradient fill(0, 0, 0, 24);
    if (hover) {
        fill.setColorAt(0, QColor(140, 104, 50, 235));
        fill.setColorAt(0.5, QColor(96, 68, 30, 235));
        fill.setColorAt(1, QColor(62, 43, 20, 235));
        p.setPen(QPen(kGoldLight, 1));
    } else {
        fill.setColorAt(0, QColor(58, 43, 26, 215));
        fill.setColorAt(0.5, QColor(34, 25, 16, 215));
        fill.setColorAt(1, QColor(22, 16, 10, 215));
        p.setPen(QPen(QColor(176, 136, 64, 220), 1));
    }
    p.setBrush(fill);
    p.drawRoundedRect(plate, 5, 5);
    p.setPen(QPen(QColor(255, 236, 180, hover ? 90 : 45), 1));
    p.drawLine(QPointF(5, 1.5), QPointF(face.plateWidth - 6, 1.5));
}

void drawKey(QPainter& p, const KeyText& key, bool hover)
{
    if (key.text.isEmpty())
        return;
    p.setFont(key.font);
    p.setPen(hover ? QColor(255, 226, 150) : QColor(176, 140, 76));
    p.drawText(key.origin, key.text);
}

QImage blank(const Face& face, int scale)
{
    // Four bytes to a pixel, which the copying in renamed() relies on. The fill is needed because
    // a new QImage starts with undefined pixels.
    QImage img(face.width * scale, kHeight * scale, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::transparent);
    return img;
}

void prepare(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

qreal advance(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

// Icon and label, then the key with its gap, centred together on the plate.
qreal contentLeft(const Face& face, const KeyText& key)
{
    const qreal keyWidth = key.text.isEmpty() ? 0 : advance(key.font, key.text) + kKeyGap;
    const qreal total = kIconBox + kIconGap + face.labelWidth + keyWidth;
    // A whole pixel, so that renamed() can move icon and label by whole columns. The server face
    // has no key: 12 + 4 + 24 = 40 on a plate of 59 leaves 9.5 on either side, rounded to 10, the
    // contentLeft kFaces gives it.
    return std::round((face.plateWidth - total) / 2);
}

// `key` shortened to `room` pixels in `font`: its leading parts give way to an ellipsis, whole
// ("…+A" for Ctrl+Shift+A), and a last part still too long is cut at its left.
QString shortened(const QString& key, const QFont& font, qreal room)
{
    const QFontMetricsF metrics(font);
    const QString ellipsis(QChar(0x2026));
    QStringList parts = key.split(QLatin1Char('+'));
    // "Ctrl++" names the plus key: its last part is empty, and the key is the "+" before it.
    if (parts.size() > 1 && parts.last().isEmpty()) {
        // "Ctrl++" splits into "Ctrl" and two empty parts: one is dropped and the other becomes
        // "+". A lone "+" ends as one part in the same way.
        parts.removeLast();
        parts.last() = QStringLiteral("+");
    }
    // Drops one part at a time from the left, so the longest tail that fits wins: "…+Shift+A" is
    // tried before "…+A".
    while (parts.size() > 1) {
        parts.removeFirst();
        const QString text = ellipsis + QLatin1Char('+') + parts.join(QLatin1Char('+'));
        if (metrics.horizontalAdvance(text) <= room)
            return text;
    }
    // Reached by a key of one part, or when even the last part does not fit behind the ellipsis. A
    // face without room for a key can give a negative `room`, hence the lower bound.
    return metrics.elidedText(key, Qt::ElideLeft, std::max(room, 0.0));
}

} // namespace

const Face* faceOf(int normalPicture)
{
    // The result points into kFaces itself, so it stays valid for the life of the program.
    for (const Face& face : kFaces)
        if (face.normal == normalPicture)
            return &face;
    return nullptr;
}

QFont cjkFont(int pixelSize, QFont::Weight weight)
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont serifFont(int pixelSize, QFont::Weight weight)
{
    QFont f(QStringLiteral("P052"));
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setStyleHint(QFont::Serif);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

bool hasKeyFont()
{
    // QFontInfo tells which font was really matched, not which was asked for, so a substitute
    // shows by its different family name.
    const QFont font = serifFont(kKeySize);
    // The family the font system found, without its foundry ("P052 [urw]").
    const QString found = QFontInfo(font).family().section(QStringLiteral(" ["), 0, 0);
    return found.compare(font.family(), Qt::CaseInsensitive) == 0;
}

KeyText keyText(const Face& face, const QString& key)
{
    KeyText out{serifFont(kKeySize, QFont::Bold), key, {}};
    if (!key.isEmpty()) {
        // Room for the key between the margins, after icon, label and the gap.
        const qreal room =
            face.plateWidth - 2 * kPlateMargin - kIconBox - kIconGap - face.labelWidth - kKeyGap;
        // On the boss key's face the room is 97 - 14 - 12 - 4 - 36 - 3 = 28 pixels. The whole name
        // is tried at 10, 9 and 8 pixels before anything is cut from it.
        int size = kKeySize;
        while (advance(out.font, key) > room && size > kMinKeySize)
            out.font.setPixelSize(--size);
        if (advance(out.font, key) > room) {
            // Too long at every size: shortened, at the size that keeps the most of it (the larger
            // on a tie).
            for (size = kKeySize; size >= kMinKeySize; --size) {
                QFont font = out.font;
                font.setPixelSize(size);
                const QString text = shortened(key, font, room);
                // The first size is taken outright, because out.text still holds the whole key and
                // its length is no measure. After that a smaller size must keep strictly more
                // characters to win.
                if (size == kKeySize || text.size() > out.text.size()) {
                    out.font = font;
                    out.text = text;
                }
            }
        }
    }
    // Measures out.font and out.text, so both must be final by now. An empty key still gets an
    // origin, but drawKey() then draws nothing.
    out.contentLeft = contentLeft(face, out);
    out.origin =
        QPointF(out.contentLeft + kIconBox + kIconGap + face.labelWidth + kKeyGap, kKeyBaseline);
    return out;
}

QImage draw(const Face& face, const QString& key, bool hover, int scale)
{
    QImage img = blank(face, scale);
    QPainter p(&img);
    prepare(p);
    drawPlate(p, face, hover);

    const KeyText keyLetters = keyText(face, key);
    const qreal x = keyLetters.contentLeft;
    const QColor colour = hover ? kLabelBright : kLabelGold;
    // Icon and label are each drawn twice: first a dark copy one pixel lower as a shadow, then the
    // coloured one over it.
    drawIcon(p, face.icon, QPointF(x, 7), QColor(0, 0, 0, 150));
    drawIcon(p, face.icon, QPointF(x, 6), colour);
    const QString label = QString::fromUtf16(face.label);
    p.setFont(cjkFont(12, QFont::Medium));
    p.setPen(QColor(0, 0, 0, 170));
    p.drawText(QPointF(x + kIconBox + kIconGap, 17.5), label);
    p.setPen(colour);
    p.drawText(QPointF(x + kIconBox + kIconGap, 16.5), label);
    drawKey(p, keyLetters, hover);
    return img;
}

QImage renamed(const QImage& committed, const Face& face, const QString& key, bool hover)
{
    const int scale = qRound(committed.devicePixelRatio());
    QImage img = blank(face, scale);
    // The offsets below hold only for a picture of the expected size; any other, a null one
    // included, is replaced by a face drawn from scratch, which needs the Chinese font too.
    if (committed.size() != img.size())
        return draw(face, key, hover, scale);
    // The rows are copied as raw bytes, so both images must have the same pixel format.
    const QImage source = committed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    prepare(p);
    drawPlate(p, face, hover);
    p.end();

    // The columns of icon and label with one more on either side for their soft edges. Inside the
    // plate's margins every column of the bare plate is alike, so the block moves whole.
    const KeyText keyLetters = keyText(face, key);
    const int span = int(kIconBox + kIconGap) + face.labelWidth + 2;
    const int from = (face.contentLeft - 1) * scale;
    // A key that fits its room leaves contentLeft at kPlateMargin or more, so the block, begun one
    // column earlier, stays inside the picture.
    const int to = (int(keyLetters.contentLeft) - 1) * scale;
    // On the boss key's face at 2x the block is 16 + 36 + 2 = 54 columns: 108 pixels or 432 bytes
    // a row, read from pixel 24 onwards.
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(img.scanLine(y) + to * 4, source.constScanLine(y) + from * 4,
                    size_t(span * scale) * 4);

    // begin() resets the painter, so the hints are set again. The key comes last because the
    // copied columns bring their own plate background, which would cover any lettering beneath it.
    p.begin(&img);
    prepare(p);
    drawKey(p, keyLetters, hover);
    return img;
}

std::array<QImage, 3> pictures(const Face& face, const QString& key, qreal devicePixelRatio)
{
    const QImage normal = loadPicture(face.normal, devicePixelRatio);
    const QImage hover = loadPicture(face.hover, devicePixelRatio);
    if (key == QString::fromUtf16(face.key))
        return {normal, hover, loadPicture(face.pressed, devicePixelRatio)};
    // The pressed picture is the renamed normal one, not a third rendering; QImage shares the
    // pixels between the two copies.
    const QImage renamedNormal = renamed(normal, face, key, false);
    return {renamedNormal, renamed(hover, face, key, true), renamedNormal};
}

} // namespace LabelFaces
