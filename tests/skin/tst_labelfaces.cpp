// The labelled title buttons' faces: the committed pictures are the face routine's drawing, and
// a face made for a key the player moved is the same routine's face for that key, with the key
// where the layout puts it, in its colour, on the plate.
#include "pixels.h"
#include "skin/labelface.h"
#include "skin/pictures.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include <cmath>

using LabelFaces::Face;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(const Face*)

namespace {

const Face& bossKeyFace()
{
    return *LabelFaces::faceOf(Pictures::BossKeyNormal);
}

const Face& fullScreenFace()
{
    return *LabelFaces::faceOf(Pictures::FullScreenNormal);
}

QImage argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// `text` alone in `colour` at `origin` (1x pixels) on a transparent picture of `face`'s size.
QImage lettering(const Face& face, const QFont& font, const QString& text, QPointF origin,
                 const QColor& colour, int scale)
{
    QImage img(face.width * scale, LabelFaces::kHeight * scale,
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(origin, text);
    return argb(img);
}

// The pixels `letters` covers fully must show `colour` itself in `shown`: the count of those that
// do, -1 when one does not.
int fullyCoveredShowing(const QImage& shown, const QImage& letters, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < letters.height(); ++y)
        for (int x = 0; x < letters.width(); ++x) {
            if (qAlpha(letters.pixel(x, y)) != 255)
                continue;
            if (shown.pixel(x, y) != colour.rgba()) {
                qWarning("(%d, %d) shows %08x, not %08x", x, y, shown.pixel(x, y), colour.rgba());
                return -1;
            }
            ++count;
        }
    return count;
}

// How far `shown` is, at worst, from the bare plate with `letters` laid over it, within columns
// [from, to) of rows 3-20 (device pixels). The plate is alike along its straight part, so its
// column 6 is what lies under any column there.
int differenceFromLetteringOnPlate(const QImage& shown, const QImage& letters, int from, int to,
                                   int scale)
{
    const QImage face = shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage over = letters.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int y = 3 * scale; y <= 20 * scale; ++y)
        for (int x = from; x < to; ++x) {
            const QRgb bare = face.pixel(6 * scale, y);
            const QRgb l = over.pixel(x, y);
            const double under = 1 - qAlpha(l) / 255.0;
            const QRgb want = qRgba(
                qRound(qRed(l) + qRed(bare) * under), qRound(qGreen(l) + qGreen(bare) * under),
                qRound(qBlue(l) + qBlue(bare) * under), qRound(qAlpha(l) + qAlpha(bare) * under));
            worst = std::max(worst, maxChannelDifference(want, face.pixel(x, y)));
        }
    return worst;
}

// The columns of a face (in device pixels) in which something stands on the plate: a pixel of
// rows 3-20 that differs from the same row of the plate's first column within its straight edges.
std::pair<int, int> occupiedColumns(const QImage& face, int plateWidth, int scale)
{
    const int bare = 6 * scale;
    int first = -1;
    int last = -1;
    for (int x = bare; x < (plateWidth - 6) * scale; ++x)
        for (int y = 3 * scale; y <= 20 * scale; ++y)
            if (face.pixel(x, y) != face.pixel(bare, y)) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// Where `drawn` differs from `want`, a face naming `key`: empty when it is the same picture pixel
// for pixel outside the key's lettering, and the lettering ends where it ends there, with about
// as much ink.
QString differenceOutsideTheKey(const QImage& drawn, const QImage& want, const Face& face,
                                const QString& key, int scale)
{
    if (drawn.size() != want.size())
        return QStringLiteral("another size");
    QRect keyBox;
    if (!key.isEmpty()) {
        const LabelFaces::KeyText text = LabelFaces::keyText(face, key);
        const QRectF box = QFontMetricsF(text.font).boundingRect(text.text).translated(text.origin);
        keyBox = QRectF(box.topLeft() * scale, box.size() * scale)
                     .toAlignedRect()
                     .adjusted(-scale, -scale, scale, scale);
    }
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (!keyBox.contains(x, y) && drawn.pixel(x, y) != want.pixel(x, y))
                return QStringLiteral("(%1, %2) is %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(drawn.pixel(x, y), 8, 16)
                    .arg(want.pixel(x, y), 8, 16);
    const int drawnEnd = occupiedColumns(drawn, face.plateWidth, scale).second;
    const int wantEnd = occupiedColumns(want, face.plateWidth, scale).second;
    if (std::abs(drawnEnd - wantEnd) > scale)
        return QStringLiteral("the lettering ends at %1, not %2").arg(drawnEnd).arg(wantEnd);
    const auto ink = [&](const QImage& image) {
        int count = 0;
        for (int y = keyBox.top(); y <= keyBox.bottom(); ++y)
            for (int x = keyBox.left(); x <= keyBox.right(); ++x)
                count += maxChannelDifference(image.pixel(x, y), image.pixel(6 * scale, y)) > 64;
        return count;
    };
    if (std::abs(ink(drawn) - ink(want)) > ink(want) / 3)
        return QStringLiteral("%1 pixels of ink, not %2").arg(ink(drawn)).arg(ink(want));
    return {};
}

} // namespace

class TestLabelFaces final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void committedPicturesAreTheRoutines_data();
    void committedPicturesAreTheRoutines();
    void movedKeys_data();
    void movedKeys();
    void longNamesFitThePlate_data();
    void longNamesFitThePlate();
    void sharpAtTwice();
};

void TestLabelFaces::initTestCase()
{
    // The committed pictures were drawn with these; the set-up installs both.
    QCOMPARE(QFontInfo(LabelFaces::cjkFont(12)).family(), QStringLiteral("Noto Sans CJK SC"));
    QVERIFY2(LabelFaces::hasKeyFont(), qPrintable(QFontInfo(LabelFaces::serifFont(10)).family()));
}

void TestLabelFaces::committedPicturesAreTheRoutines_data()
{
    QTest::addColumn<const Face*>("face");
    QTest::addColumn<int>("picture");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<int>("scale");
    for (const Face& face : LabelFaces::kFaces)
        for (const int scale : {1, 2}) {
            const QString name = QString::fromUtf16(face.label) + u' ' + QString::number(scale);
            QTest::addRow("%s normal", qPrintable(name)) << &face << face.normal << false << scale;
            QTest::addRow("%s hover", qPrintable(name)) << &face << face.hover << true << scale;
            QTest::addRow("%s pressed", qPrintable(name))
                << &face << face.pressed << false << scale;
        }
}

void TestLabelFaces::committedPicturesAreTheRoutines()
{
    QFETCH(const Face*, face);
    QFETCH(int, picture);
    QFETCH(bool, hover);
    QFETCH(int, scale);
    const QString key = QString::fromUtf16(face->key);
    const QImage committed = loadPicture(picture, scale);
    QCOMPARE(committed.devicePixelRatio(), qreal(scale));
    // The routine draws the committed picture, and renamed to the key it already names a picture
    // stays as it is (the table's layout is the pictures' own). Only the key's lettering depends
    // on the serif's release (Debian 13's P052 shapes its glyphs a little differently).
    const QImage want = argb(committed);
    QString why = differenceOutsideTheKey(argb(LabelFaces::draw(*face, key, hover, scale)), want,
                                          *face, key, scale);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    why = differenceOutsideTheKey(argb(LabelFaces::renamed(committed, *face, key, hover)), want,
                                  *face, key, scale);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // And the client takes them as they are.
    const auto shown = LabelFaces::pictures(*face, key, scale);
    QCOMPARE(argb(shown[hover ? 1 : 0]), argb(committed));
}

void TestLabelFaces::movedKeys_data()
{
    QTest::addColumn<const Face*>("face");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<int>("scale");
    for (const Face* face : {&bossKeyFace(), &fullScreenFace()})
        for (const char* key : {"F9", "Ctrl+F", "F12", "Ctrl+Shift+A"})
            for (const int scale : {1, 2})
                for (const bool hover : {false, true})
                    QTest::addRow("%s %s %dx%s", qPrintable(QString::fromUtf16(face->label)), key,
                                  scale, hover ? " hover" : "")
                        << face << QString::fromLatin1(key) << hover << scale;
}

void TestLabelFaces::movedKeys()
{
    QFETCH(const Face*, face);
    QFETCH(QString, key);
    QFETCH(bool, hover);
    QFETCH(int, scale);
    const auto pictures = LabelFaces::pictures(*face, key, scale);
    const QImage shown = argb(pictures[hover ? 1 : 0]);
    QCOMPARE(pictures[0].devicePixelRatio(), qreal(scale));
    QCOMPARE(argb(pictures[2]), argb(pictures[0]));

    // The routine's own face for that key, not the committed one.
    QCOMPARE(shown, argb(LabelFaces::draw(*face, key, hover, scale)));
    const QImage committed = argb(loadPicture(hover ? face->hover : face->normal, scale));
    QVERIFY(differingPixels(shown, committed, 0) > 0);

    // The key's letters stand where the layout puts them, in the key's colour, on the bare plate.
    const LabelFaces::KeyText keyText = LabelFaces::keyText(*face, key);
    const QColor keyColour = hover ? QColor(255, 226, 150) : QColor(176, 140, 76);
    const qreal keyEnd =
        keyText.origin.x() + QFontMetricsF(keyText.font).horizontalAdvance(keyText.text);
    const QImage keyLetters =
        lettering(*face, keyText.font, keyText.text, keyText.origin, keyColour, scale);
    const int keyFrom = int(std::floor(keyText.origin.x() - 1)) * scale;
    const int keyTo = int(std::ceil(keyEnd + 1)) * scale;
    const int difference = differenceFromLetteringOnPlate(shown, keyLetters, keyFrom, keyTo, scale);
    QVERIFY2(difference <= 2, qPrintable(QString::number(difference)));
    // Taken away again, the letters leave a key area that is no bare plate: they were there.
    QVERIFY(differenceFromLetteringOnPlate(shown,
                                           lettering(*face, keyText.font, keyText.text,
                                                     keyText.origin, Qt::transparent, scale),
                                           keyFrom, keyTo, scale) > 64);
    // The label moved with them: every pixel its letters cover fully shows the label's colour.
    const QColor labelColour = hover ? QColor(255, 246, 220) : QColor(228, 196, 124);
    const int labelPixels = fullyCoveredShowing(
        shown,
        lettering(*face, LabelFaces::cjkFont(12), QString::fromUtf16(face->label),
                  QPointF(keyText.contentLeft + 16, 16.5), labelColour, scale),
        labelColour);
    QVERIFY(labelPixels > 10 * scale * scale);

    // Icon, label and key stand together in the middle of the plate, inside its margins, and
    // nothing else is left on it.
    const auto [first, last] = occupiedColumns(shown, face->plateWidth, scale);
    const int right = face->plateWidth * scale - 1 - last;
    QVERIFY2(first >= (LabelFaces::kPlateMargin - 1) * scale &&
                 right >= (LabelFaces::kPlateMargin - 1) * scale,
             qPrintable(QStringLiteral("columns %1-%2").arg(first).arg(last)));
    QVERIFY2(std::abs(first - right) <= 3 * scale,
             qPrintable(QStringLiteral("columns %1-%2").arg(first).arg(last)));
    QVERIFY2(
        last <= std::ceil(keyEnd + 1) * scale,
        qPrintable(QStringLiteral("last column %1, the key ends at %2").arg(last).arg(keyEnd)));
}

void TestLabelFaces::longNamesFitThePlate_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("fits") << u"F9"_s << 10 << u"F9"_s;
    QTest::newRow("smaller") << u"Ctrl+F"_s << 9 << u"Ctrl+F"_s;
    QTest::newRow("leading parts dropped") << u"Ctrl+Shift+A"_s << 10 << u"…+A"_s;
    QTest::newRow("at the smallest") << u"Ctrl+Shift+F12"_s << 8 << u"…+F12"_s;
    QTest::newRow("one long part cut") << u"Media Play"_s << 8 << u"… Play"_s;
}

void TestLabelFaces::longNamesFitThePlate()
{
    QFETCH(QString, key);
    QFETCH(int, size);
    QFETCH(QString, text);
    for (const Face* face : {&bossKeyFace(), &fullScreenFace()}) {
        const LabelFaces::KeyText keyText = LabelFaces::keyText(*face, key);
        QCOMPARE(keyText.font.pixelSize(), size);
        QCOMPARE(keyText.text, text);
        const qreal end =
            keyText.origin.x() + QFontMetricsF(keyText.font).horizontalAdvance(keyText.text);
        QVERIFY(keyText.contentLeft >= LabelFaces::kPlateMargin);
        QVERIFY(end <= face->plateWidth - LabelFaces::kPlateMargin);
    }
}

void TestLabelFaces::sharpAtTwice()
{
    // Drawn for the finer screen, not the 1x face enlarged.
    const auto one = LabelFaces::pictures(bossKeyFace(), QStringLiteral("Ctrl+F"), 1);
    const auto two = LabelFaces::pictures(bossKeyFace(), QStringLiteral("Ctrl+F"), 2);
    QCOMPARE(two[0].size(), one[0].size() * 2);
    const double split = splitEdgeBlocks(argb(one[0]), argb(two[0]));
    QVERIFY2(split > 0.2, qPrintable(QString::number(split)));
}

QTEST_MAIN(TestLabelFaces)
#include "tst_labelfaces.moc"
