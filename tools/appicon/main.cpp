// Draws picture 273, the client's icon, for the desktop: one PNG per size of the hicolor icon
// theme, each drawn for its own pixel grid (never a larger picture scaled down), into
//   <out>/hicolor/<n>x<n>/apps/<name>.png
// The art is that of the icon compiled into the client (tools/skingen): a gold ring on a dark
// disc with a serif "C". Below 48 pixels the fine ring, the gems and the shadow would only blur,
// so the small sizes keep the ring, the disc and the letter, with the ring on whole pixels.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// Below this size the picture keeps only its ring, disc and letter.
constexpr int kDetailedFrom = 48;

const QColor kGoldLight(248, 228, 162);
const QColor kGold(214, 174, 92);
const QColor kGoldDark(138, 100, 36);
const QColor kGoldDeep(82, 58, 20);

QLinearGradient goldGradient(qreal top, qreal bottom, bool bright)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0.0, bright ? QColor(255, 246, 200) : kGoldLight);
    g.setColorAt(0.45, bright ? QColor(240, 200, 110) : kGold);
    g.setColorAt(0.55, bright ? QColor(190, 140, 56) : kGoldDark);
    g.setColorAt(1.0, bright ? QColor(236, 196, 110) : QColor(196, 152, 70));
    return g;
}

void fillGem(QPainter& p, QPointF c, qreal rx, qreal ry, qreal penWidth)
{
    QPainterPath gem;
    gem.moveTo(c.x(), c.y() - ry);
    gem.lineTo(c.x() + rx, c.y());
    gem.lineTo(c.x(), c.y() + ry);
    gem.lineTo(c.x() - rx, c.y());
    gem.closeSubpath();
    p.setPen(QPen(kGoldDeep, penWidth));
    p.setBrush(goldGradient(c.y() - ry, c.y() + ry, false));
    p.drawPath(gem);
}

QFont letterFont(qreal pixelSize)
{
    QFont f(QStringLiteral("P052"));
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(QFont::Bold);
    f.setStyleHint(QFont::Serif);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// The letter as a path centred on `centre` and moved by `shift`.
QPainterPath letter(QPointF centre, qreal fontPixels, QPointF shift)
{
    QPainterPath path;
    path.addText(0, 0, letterFont(fontPixels), QStringLiteral("C"));
    const QRectF box = path.boundingRect();
    return path.translated(centre - box.center() + shift);
}

// Every length below is in pixels of a picture `size` pixels wide; `u` is one unit of the
// 128-pixel design.
QImage render(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = size / 128.0;
    const QPointF c(size / 2.0, size / 2.0);
    p.setPen(Qt::NoPen);

    if (size >= kDetailedFrom) {
        QRadialGradient shadow(c + QPointF(0, 3 * u), 63 * u);
        shadow.setColorAt(0.85, QColor(0, 0, 0, 150));
        shadow.setColorAt(1, QColor(0, 0, 0, 0));
        p.setBrush(shadow);
        p.drawEllipse(c + QPointF(0, 3 * u), 63 * u, 63 * u);
    }

    // Ring and disc: in the small sizes the ring is whole pixels wide and ends on the edge.
    const qreal ringOuter = size >= kDetailedFrom ? 59 * u : size / 2.0;
    const qreal ringWidth = size >= kDetailedFrom ? 8 * u : qMax(1.0, std::round(size / 14.0));
    QLinearGradient ring(0, c.y() - ringOuter, 0, c.y() + ringOuter);
    ring.setColorAt(0, kGoldLight);
    ring.setColorAt(0.45, kGold);
    ring.setColorAt(0.55, kGoldDark);
    ring.setColorAt(1, kGold);
    p.setBrush(ring);
    p.drawEllipse(c, ringOuter, ringOuter);
    const qreal discRadius = ringOuter - ringWidth;
    QRadialGradient disc(c + QPointF(-14 * u, -18 * u), 70 * u);
    disc.setColorAt(0, QColor(74, 32, 22));
    disc.setColorAt(0.6, QColor(34, 14, 10));
    disc.setColorAt(1, QColor(16, 8, 6));
    p.setBrush(disc);
    p.drawEllipse(c, discRadius, discRadius);

    if (size >= kDetailedFrom) {
        p.setPen(QPen(QColor(kGold.red(), kGold.green(), kGold.blue(), 150), 1.5 * u));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 46 * u, 46 * u);
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(c);
            p.rotate(45 * i);
            fillGem(p, QPointF(0, -55 * u), 3 * u, 4 * u, u);
            p.restore();
        }
        const QPainterPath glyph = letter(c, 84 * u, QPointF(-2 * u, 0));
        const QRectF box = glyph.boundingRect();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 190));
        p.drawPath(glyph.translated(2 * u, 3 * u));
        p.setBrush(goldGradient(box.top(), box.bottom(), true));
        p.setPen(QPen(QColor(80, 44, 10), 1.2 * u));
        p.drawPath(glyph);
        fillGem(p, c + QPointF(6 * u, 0), 6 * u, 9 * u, u);
    } else {
        // A bold letter without outline or shadow, which would smear into it at this size.
        const QPainterPath glyph = letter(c, discRadius * 1.9, QPointF());
        const QRectF box = glyph.boundingRect();
        p.setPen(Qt::NoPen);
        p.setBrush(goldGradient(box.top(), box.bottom(), true));
        p.drawPath(glyph);
    }
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: corvalin-appicon <output folder> <icon name>\n");
        return 2;
    }
    const QString out = args.at(1);
    const QString name = args.at(2);
    for (const int size : kSizes) {
        const QString folder =
            QStringLiteral("%1/hicolor/%2x%2/apps").arg(out, QString::number(size));
        const QString file = folder + u'/' + name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !render(size).save(file, "PNG")) {
            std::fprintf(stderr, "corvalin-appicon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
