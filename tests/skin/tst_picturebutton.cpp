#include "res/resources.h"
#include "skin/picturebutton.h"
#include "skin/pictures.h"
#include "support/pixels.h"

#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

namespace {

// A parent whose skin is a pattern that differs at every pixel, so a snapshot taken from the
// wrong place shows. `blue` lets a test change the skin after the fact.
class PatternParent final : public QWidget
{
public:
    PatternParent() { resize(320, 200); }
    static QRgb at(int x, int y, int blue) { return qRgb(x % 256, (y * 3) % 256, blue); }
    int blue = 90;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage img(size(), QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, at(x, y, blue));
        QPainter(this).drawImage(0, 0, img);
    }
};

class EventCounter final : public QObject
{
public:
    explicit EventCounter(QEvent::Type type)
        : m_type(type)
    {}
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            ++count;
        return false;
    }

private:
    QEvent::Type m_type;
};

QImage picture(int id)
{
    return QImage::fromData(Res::loadResource(Res::Kind::Png, id), "PNG")
        .convertToFormat(QImage::Format_ARGB32);
}

int lit(int v)
{
    return qBound(0, qRound((v / 255.0 * 1.05 + 0.05) * 255.0), 255);
}

// What a face must look like: the parent's pattern under the button, the picture blended over it
// at its natural size from the top-left corner, brightened for the hover face.
QImage expectedFace(const QWidget* button, int blue, const QImage& pic, bool brighten)
{
    const QPoint origin = button->pos();
    QImage out(button->size(), QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb bg = PatternParent::at(origin.x() + x, origin.y() + y, blue);
            if (x >= pic.width() || y >= pic.height()) {
                out.setPixel(x, y, bg);
                continue;
            }
            const QRgb p = pic.pixel(x, y);
            const double a = qAlpha(p) / 255.0;
            auto ch = [&](int src, int back) {
                return qRound((brighten ? lit(src) : src) * a + back * (1 - a));
            };
            out.setPixel(
                x, y,
                qRgb(ch(qRed(p), qRed(bg)), ch(qGreen(p), qGreen(bg)), ch(qBlue(p), qBlue(bg))));
        }
    return out;
}

// Rounding of premultiplied blending stays within this.
constexpr int kTolerance = 3;

void movePointer(const QPoint& global)
{
    QCursor::setPos(global);
}

QPoint outside(const QWidget* parent)
{
    return parent->mapToGlobal(QPoint(parent->width() - 5, parent->height() - 5));
}

} // namespace

class TestPictureButton final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void transparentPixelsShowFirstSkin();
    void facesFollowPointerAndPress();
    void reloadAfterFirstPaintKeepsFaces();
    void buttonsWithoutPictures();
    void doubleClickGivesTwoClicks();
    void tooltipMadeAnewOnEveryVisit();

private:
    PictureButton* addButton(const QRect& geometry, int normal, int hover, int pressed);
    std::unique_ptr<PatternParent> m_parent;
};

void TestPictureButton::init()
{
    m_parent = std::make_unique<PatternParent>();
    m_parent->move(200, 150);
}

void TestPictureButton::cleanup()
{
    m_parent.reset();
    movePointer(QPoint(5, 5));
}

PictureButton* TestPictureButton::addButton(const QRect& geometry, int normal, int hover,
                                            int pressed)
{
    auto* button = new PictureButton(m_parent.get());
    button->setGeometry(geometry);
    if (normal)
        button->loadStateImages(normal, hover, pressed);
    return button;
}

void TestPictureButton::transparentPixelsShowFirstSkin()
{
    PictureButton* button = addButton(QRect(40, 30, 28, 26), Pictures::CloseNormal,
                                      Pictures::CloseHover, Pictures::ClosePressed);
    m_parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
    QTRY_VERIFY(button->isComposed());

    const QImage pic = picture(Pictures::CloseNormal);
    const QImage first = expectedFace(button, 90, pic, false);
    QTRY_VERIFY_WITH_TIMEOUT(imageDifference(onScreen(button), first) <= kTolerance, 5000);
    int transparent = 0;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x)
            transparent += qAlpha(pic.pixel(x, y)) == 0;
    QVERIFY2(transparent > 20, "the close picture should have transparent corners");

    // The parent changes its skin; the button keeps the skin it saw at its first paint.
    m_parent->blue = 200;
    m_parent->update();
    QTRY_COMPARE(onScreen(m_parent.get()).pixel(5, 5), PatternParent::at(5, 5, 200));
    EventCounter paints(QEvent::Paint);
    button->installEventFilter(&paints);
    button->update();
    QTRY_VERIFY(paints.count > 0);
    QVERIFY(imageDifference(onScreen(button), first) <= kTolerance);
    QVERIFY(imageDifference(onScreen(button), expectedFace(button, 200, pic, false)) > 50);
}

void TestPictureButton::facesFollowPointerAndPress()
{
    // Sized as the message box lays it out: larger than its 74 x 26 picture.
    PictureButton* button = addButton(QRect(60, 50, 82, 34), Pictures::MessageBoxOkNormal,
                                      Pictures::MessageBoxOkLit, Pictures::MessageBoxOkLit);
    m_parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
    movePointer(outside(m_parent.get()));

    const QImage normal = expectedFace(button, 90, picture(Pictures::MessageBoxOkNormal), false);
    const QImage hover = expectedFace(button, 90, picture(Pictures::MessageBoxOkLit), true);
    const QImage pressed = expectedFace(button, 90, picture(Pictures::MessageBoxOkLit), false);
    QVERIFY(imageDifference(normal, hover) > 10);
    QVERIFY(imageDifference(hover, pressed) > 10);
    QTRY_VERIFY_WITH_TIMEOUT(imageDifference(onScreen(button), normal) <= kTolerance, 5000);

    movePointer(button->mapToGlobal(QPoint(20, 10)));
    QTRY_VERIFY(button->isHovered());
    QTRY_VERIFY_WITH_TIMEOUT(imageDifference(onScreen(button), hover) <= kTolerance, 5000);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 10));
    QTRY_VERIFY_WITH_TIMEOUT(imageDifference(onScreen(button), pressed) <= kTolerance, 5000);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 10));
    QTRY_VERIFY_WITH_TIMEOUT(imageDifference(onScreen(button), hover) <= kTolerance, 5000);

    movePointer(outside(m_parent.get()));
    QTRY_VERIFY(!button->isHovered());
    QTRY_VERIFY_WITH_TIMEOUT(imageDifference(onScreen(button), normal) <= kTolerance, 5000);
}

void TestPictureButton::reloadAfterFirstPaintKeepsFaces()
{
    PictureButton* button = addButton(QRect(60, 50, 82, 34), Pictures::MessageBoxOkNormal,
                                      Pictures::MessageBoxOkLit, Pictures::MessageBoxOkLit);
    m_parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
    movePointer(outside(m_parent.get()));
    QTRY_VERIFY(button->isComposed());

    button->loadStateImages(Pictures::MessageBoxCancelNormal, Pictures::MessageBoxCancelLit,
                            Pictures::MessageBoxCancelLit);
    EventCounter paints(QEvent::Paint);
    button->installEventFilter(&paints);
    button->update();
    QTRY_VERIFY(paints.count > 0);
    const QImage first = expectedFace(button, 90, picture(Pictures::MessageBoxOkNormal), false);
    QTRY_VERIFY_WITH_TIMEOUT(imageDifference(onScreen(button), first) <= kTolerance, 5000);
}

void TestPictureButton::buttonsWithoutPictures()
{
    // Pictures that fail to load: composed all the same, every face the background alone.
    PictureButton* failed = addButton(QRect(20, 20, 40, 30), 9999, 9998, 9997);
    // No pictures at all: never composed, paints nothing, the parent shows.
    PictureButton* bare = addButton(QRect(100, 20, 40, 30), 0, 0, 0);
    m_parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
    QTRY_VERIFY(failed->isComposed());
    const QImage empty;
    QTRY_VERIFY(imageDifference(onScreen(failed), expectedFace(failed, 90, empty, false)) == 0);
    QVERIFY(!bare->isComposed());
    QCOMPARE(imageDifference(onScreen(bare), expectedFace(bare, 90, empty, false)), 0);
}

void TestPictureButton::doubleClickGivesTwoClicks()
{
    PictureButton* button = addButton(QRect(60, 50, 82, 34), Pictures::MessageBoxOkNormal,
                                      Pictures::MessageBoxOkLit, Pictures::MessageBoxOkLit);
    m_parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
    QSignalSpy clicks(button, &QPushButton::clicked);
    EventCounter doubleClicks(QEvent::MouseButtonDblClick);
    button->installEventFilter(&doubleClicks);

    // A real double-click of the X server: press, release, press, release in quick succession.
    const QPoint at = button->mapToGlobal(QPoint(30, 15));
    QCOMPARE(
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                           QString::number(at.x()), QString::number(at.y()),
                           QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                           QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("1")}),
        0);
    QTRY_COMPARE(clicks.count(), 2);
    QCOMPARE(doubleClicks.count, 1);
}

void TestPictureButton::tooltipMadeAnewOnEveryVisit()
{
    PictureButton* withTip = addButton(QRect(20, 20, 78, 24), Pictures::RefreshNormal,
                                       Pictures::RefreshHover, Pictures::RefreshPressed);
    withTip->setTooltipText(QStringLiteral("刷新"));
    PictureButton* without = addButton(QRect(150, 20, 78, 24), Pictures::RefreshNormal,
                                       Pictures::RefreshHover, Pictures::RefreshPressed);
    without->setTooltipText(QString());
    QVERIFY(!without->tooltipControl());
    m_parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
    movePointer(outside(m_parent.get()));

    QList<QPointer<QObject>> seen;
    for (int visit = 0; visit < 3; ++visit) {
        movePointer(withTip->mapToGlobal(QPoint(30 + visit, 12)));
        QTRY_VERIFY(withTip->isHovered());
        QVERIFY(withTip->tooltipControl());
        for (const QPointer<QObject>& earlier : seen)
            QVERIFY2(!earlier, "an earlier visit's tooltip is still alive");
        seen.append(withTip->tooltipControl());
        movePointer(outside(m_parent.get()));
        QTRY_VERIFY(!withTip->isHovered());
    }

    movePointer(withTip->mapToGlobal(QPoint(30, 12)));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible() && QToolTip::text() == QStringLiteral("刷新"),
                             8000);

    movePointer(without->mapToGlobal(QPoint(30, 12)));
    QTRY_VERIFY(without->isHovered());
    QVERIFY(!without->tooltipControl());
    QTRY_VERIFY(!QToolTip::isVisible());
}

QTEST_MAIN(TestPictureButton)
#include "tst_picturebutton.moc"
