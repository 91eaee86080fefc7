/*
 * Checks the loading of skin pictures and the breaking of skin text into lines, using resources
 * compiled into the test. The picture tests load a good picture, ids that must give a null image,
 * and ids that must fall back from the @2x picture to the 1x one. The text test measures the lines
 * that SkinText returns with the same font it passed in. Qt Test runs a slot ending in _data
 * before its namesake and then calls the namesake once for each row.
 */
#include "res/resources.h"
#include "skin/pictures.h"
#include "skin/skintext.h"

#include <QFontMetricsF>
#include <QTest>

// Fixture resources compiled into this test only: 9001 holds bytes that are not a PNG, 9002 is
// empty. 9999 does not exist.
namespace {
constexpr int kNotPng = 9001;
constexpr int kEmpty = 9002;
constexpr int kMissing = 9999;
// This id and the next must carry the same 1x picture as MessageBoxClose, because hiDpiFallsBack
// compares the fallback with it.
constexpr int kNoHiDpi = 9003;
constexpr int kBrokenHiDpi = 9004;
} // namespace

class TestSkinImages final : public QObject
{
    Q_OBJECT

private slots:
    void pictureLoads();
    void pictureFailures_data();
    void pictureFailures();
    void hiDpiFallsBack_data();
    void hiDpiFallsBack();
    void textFitsItsBox_data();
    void textFitsItsBox();
};

void TestSkinImages::pictureLoads()
{
    const QImage background = loadPicture(Pictures::MessageBoxBackground);
    QCOMPARE(background.size(), QSize(256, 112));
    // Converted once for drawing, and still the same pixels as the resource's own decoding.
    QCOMPARE(background.format(), QImage::Format_ARGB32_Premultiplied);
    const QImage decoded =
        QImage::fromData(Res::loadResource(Res::Kind::Png, Pictures::MessageBoxBackground), "PNG");
    // QImage equality also compares the format, so the decoded image is converted before the
    // comparison.
    QCOMPARE(background, decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QCOMPARE(loadPicture(Pictures::MessageBoxClose).size(), QSize(10, 9));
}

void TestSkinImages::pictureFailures_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("missing") << kMissing;
    QTest::newRow("empty resource") << kEmpty;
    QTest::newRow("not a png") << kNotPng;
    // The low 16 bits of this id equal a valid one, so a loader that cut the id to 16 bits would
    // return the background here.
    QTest::newRow("beyond 16 bits") << 0x10000 + Pictures::MessageBoxBackground;
    QTest::newRow("negative") << -1;
}

void TestSkinImages::pictureFailures()
{
    QFETCH(int, id);
    QVERIFY(loadPicture(id).isNull());
}

void TestSkinImages::hiDpiFallsBack_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("no @2x picture") << kNoHiDpi;
    QTest::newRow("@2x picture not a PNG") << kBrokenHiDpi;
}

void TestSkinImages::hiDpiFallsBack()
{
    QFETCH(int, id);
    // Without a usable @2x picture the 1x one is drawn, enlarged, rather than nothing.
    const QImage picture = loadPicture(id, 2.0);
    // A ratio of 1.0 makes a painter treat the picture as 10 x 9 logical pixels; at 2.0 it would
    // be drawn at half that size.
    QCOMPARE(picture.devicePixelRatio(), 1.0);
    QCOMPARE(picture.size(), QSize(10, 9));
    QCOMPARE(picture, loadPicture(Pictures::MessageBoxClose, 1.0));
    // The failures of the 1x picture stay failures at any ratio.
    QVERIFY(loadPicture(kNotPng, 2.0).isNull());
    QVERIFY(loadPicture(kMissing, 2.0).isNull());
}

void TestSkinImages::textFitsItsBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<bool>("trimmed");

    QTest::newRow("one short line")
        << QStringLiteral("是否退出《Corvalin》微端？") << QSize(220, 30) << false;
    QTest::newRow("long Chinese") << QString(QStringLiteral("缓存清理中，请稍后")).repeated(8)
                                  << QSize(220, 30) << true;
    QTest::newRow("long words") << QStringLiteral("lorem ipsum dolor sit amet ").repeated(10)
                                << QSize(220, 30) << true;
    // These lines are short, so it is their number that overflows the 30-pixel height.
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\nthree\nfour\nfive") << QSize(220, 30)
                                 << true;
}

void TestSkinImages::textFitsItsBox()
{
    QFETCH(QString, text);
    QFETCH(QSize, box);
    QFETCH(bool, trimmed);
    const QFont font = SkinText::arialFont(11, false);
    const QStringList lines = SkinText::fittedLines(text, font, box);
    QVERIFY(!lines.isEmpty());
    const QFontMetricsF metrics(font);
    for (const QString& line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= box.width(), qPrintable(line));
    // Every line starts inside the box.
    QVERIFY((lines.size() - 1) * metrics.height() < box.height() + 1);
    // 0x2026 is the ellipsis character, the mark that text was cut.
    QCOMPARE(lines.last().endsWith(QChar(0x2026)), trimmed);
    if (!trimmed)
        QCOMPARE(lines.join(QString()), text);
}

QTEST_MAIN(TestSkinImages)
#include "tst_skinimages.moc"
