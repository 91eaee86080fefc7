// A moved key's face on a machine without the skin's typefaces (the test runs with a font
// configuration that leaves out P052 and the Noto CJK faces): it keeps the committed picture's
// icon and Chinese label pixel for pixel, and names the key in the nearest serif, on the plate.
#include "skin/labelface.h"
#include "skin/pictures.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QTest>

using LabelFaces::Face;

Q_DECLARE_METATYPE(const Face*)

class TestLabelFacesFallback final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void iconAndLabelKept_data();
    void iconAndLabelKept();
};

void TestLabelFacesFallback::initTestCase()
{
    QVERIFY(!LabelFaces::hasKeyFont());
    QVERIFY(!QFontInfo(LabelFaces::cjkFont(12)).family().startsWith(u"Noto Sans CJK"));
}

void TestLabelFacesFallback::iconAndLabelKept_data()
{
    QTest::addColumn<const Face*>("face");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("scale");
    for (const int normal : {int(Pictures::BossKeyNormal), int(Pictures::FullScreenNormal)})
        for (const char* key : {"F9", "Ctrl+Shift+A"})
            for (const int scale : {1, 2})
                QTest::addRow("%d %s %dx", normal, key, scale)
                    << LabelFaces::faceOf(normal) << QString::fromLatin1(key) << scale;
}

void TestLabelFacesFallback::iconAndLabelKept()
{
    QFETCH(const Face*, face);
    QFETCH(QString, key);
    QFETCH(int, scale);
    const QImage committed =
        loadPicture(face->normal, scale).convertToFormat(QImage::Format_ARGB32);
    const QImage shown =
        LabelFaces::pictures(*face, key, scale)[0].convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown.size(), committed.size());
    const LabelFaces::KeyText keyText = LabelFaces::keyText(*face, key);

    // Icon and label: the committed columns, moved whole to where this key puts them.
    const int from = face->contentLeft * scale;
    const int to = int(keyText.contentLeft) * scale;
    const int span = (16 + face->labelWidth) * scale;
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < span; ++x)
            differing += shown.pixel(to + x, y) != committed.pixel(from + x, y);
    QCOMPARE(differing, 0);

    // The key: drawn after the label, inside the plate's margins, where the bare plate was.
    const int plateEnd = (face->plateWidth - LabelFaces::kPlateMargin) * scale;
    const int bare = 6 * scale;
    int keyPixels = 0;
    for (int y = 3 * scale; y <= 20 * scale; ++y)
        for (int x = to + span; x < face->plateWidth * scale - bare; ++x) {
            if (shown.pixel(x, y) == shown.pixel(bare, y))
                continue;
            QVERIFY2(x < plateEnd + scale, qPrintable(QStringLiteral("column %1").arg(x)));
            ++keyPixels;
        }
    QVERIFY(keyPixels > 10 * scale * scale);
}

QTEST_MAIN(TestLabelFacesFallback)
#include "tst_labelfacesfallback.moc"
