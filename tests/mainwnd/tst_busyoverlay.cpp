#include "mainwnd/busyoverlay.h"
#include "skin/pictures.h"
#include "support/pixels.h"
#include "support/processwait.h"

#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QWidget>

namespace {

// The colour of every pixel of `image` inside `box` is within 2 of `colour`.
bool allNear(const QImage& image, const QRect& box, QColor colour)
{
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) > 2 || qAbs(c.green() - colour.green()) > 2 ||
                qAbs(c.blue() - colour.blue()) > 2)
                return false;
        }
    }
    return true;
}

// Picture `id` over the pane's background, as the frame must appear.
QImage frameOver(int id, QColor background)
{
    const QImage frame = loadPicture(id);
    QImage out(frame.size(), QImage::Format_RGB32);
    out.fill(background);
    QPainter p(&out);
    p.drawImage(0, 0, frame);
    return out;
}

} // namespace

class TestBusyOverlay final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void coversTheMainWindow();
    void painting();
    void animation_data();
    void animation();
    void stepKeptAcrossShowings();

private:
    QImage pane() { return m_overlay->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<QWidget> m_main;
    BusyOverlay* m_overlay = nullptr;
};

void TestBusyOverlay::init()
{
    // Stands in for the restored main window: frameless, 1000 x 700.
    m_main = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    m_main->setGeometry(120, 90, 1000, 700);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_overlay = new BusyOverlay(m_main.get());
}

void TestBusyOverlay::cleanup()
{
    m_main.reset(); // the owner takes the pane with it
    m_overlay = nullptr;
}

void TestBusyOverlay::coversTheMainWindow()
{
    QVERIFY(!m_overlay->isVisible());
    QCOMPARE(m_overlay->parentWidget(), m_main.get());
    QVERIFY(m_overlay->isWindow());

    m_overlay->showOver(m_main.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_overlay));
    QTRY_COMPARE(m_overlay->frameGeometry(), m_main->frameGeometry());
    QVERIFY(m_overlay->isAnimating());
    QCOMPARE(m_overlay->frameRect(), QRect(488, 298, 23, 23));
    QCOMPARE(m_overlay->textRect(), QRect(400, 334, 200, 31));

    // The window manager is told the pane's constant opacity, 229 of 255.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(m_overlay->winId()),
                 QStringLiteral("_NET_WM_WINDOW_OPACITY")});
    QVERIFY(hasEnded(xprop, 10000));
    const QString answer = QString::fromLatin1(xprop.readAllStandardOutput()).trimmed();
    QCOMPARE(answer.section(u'=', 1).trimmed().toULongLong(), 229ULL * 0x01010101ULL);

    // Wherever the main window goes, the next showing follows it.
    m_overlay->hideOverlay();
    QVERIFY(!m_overlay->isVisible());
    QVERIFY(!m_overlay->isAnimating());
    m_main->setGeometry(40, 30, 800, 500);
    QTRY_COMPARE(m_main->geometry(), QRect(40, 30, 800, 500));
    m_overlay->showOver(m_main.get());
    QTRY_COMPARE(m_overlay->frameGeometry(), m_main->frameGeometry());
    QCOMPARE(m_overlay->frameRect(), QRect(388, 198, 23, 23));
}

void TestBusyOverlay::painting()
{
    m_overlay->showOver(m_main.get());
    m_overlay->animationTimer()->stop();
    QTRY_COMPARE(m_overlay->size(), QSize(1000, 700));
    const QImage image = pane();

    // White under the black mask of alpha 230 gives an even grey of 25.
    const QColor grey(25, 25, 25);
    QVERIFY(allNear(image, QRect(0, 0, 1000, 290), grey));
    QVERIFY(allNear(image, QRect(0, 380, 1000, 320), grey));
    QVERIFY(allNear(image, QRect(0, 0, 380, 700), grey));

    // The first frame at its place, nothing of it outside.
    QCOMPARE(differingPixels(image.copy(488, 298, 23, 23), frameOver(276, grey), 2), 0);
    QVERIFY(differingPixels(image.copy(488, 298, 23, 23), frameOver(277, grey), 2) > 0);

    // The text: in its colour, inside its box only.
    int lit = 0;
    for (int y = 334; y < 365; ++y) {
        for (int x = 400; x < 600; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 190 && c.blue() > 150 && c.red() >= c.blue())
                ++lit;
        }
    }
    QVERIFY2(lit > 50, qPrintable(QString::number(lit)));
    QVERIFY(allNear(image, QRect(0, 366, 1000, 10), grey));
}

void TestBusyOverlay::animation_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("picture");
    // The first tick repeats the frame shown since creation.
    QTest::newRow("none") << 0 << 276;
    QTest::newRow("one") << 1 << 276;
    QTest::newRow("two") << 2 << 277;
    QTest::newRow("three") << 3 << 278;
    QTest::newRow("four") << 4 << 279;
    QTest::newRow("five") << 5 << 276;
    QTest::newRow("nine") << 9 << 276;
    QTest::newRow("ten") << 10 << 277;
}

void TestBusyOverlay::animation()
{
    QFETCH(int, ticks);
    QFETCH(int, picture);

    m_overlay->showOver(m_main.get());
    m_overlay->animationTimer()->stop();
    QTRY_COMPARE(m_overlay->size(), QSize(1000, 700));
    for (int i = 0; i < ticks; ++i)
        m_overlay->showNextFrame();
    QCOMPARE(m_overlay->currentFramePicture(), picture);
    QCOMPARE(
        differingPixels(pane().copy(488, 298, 23, 23), frameOver(picture, QColor(25, 25, 25)), 2),
        0);
}

void TestBusyOverlay::stepKeptAcrossShowings()
{
    m_overlay->showOver(m_main.get());
    m_overlay->animationTimer()->stop();
    for (int i = 0; i < 3; ++i)
        m_overlay->showNextFrame();
    QCOMPARE(m_overlay->currentFramePicture(), 278);
    m_overlay->hideOverlay();
    m_overlay->showOver(m_main.get());
    QCOMPARE(m_overlay->currentFramePicture(), 278);
    m_overlay->animationTimer()->stop();
    m_overlay->showNextFrame();
    QCOMPARE(m_overlay->currentFramePicture(), 279);

    // The real timer moves the frames on while the pane is shown, and stops with it.
    m_overlay->animationTimer()->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_overlay->currentFramePicture(), 276, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_overlay->currentFramePicture(), 277, 5000);
    m_overlay->hideOverlay();
    QVERIFY(!m_overlay->isAnimating());
}

QTEST_MAIN(TestBusyOverlay)
#include "tst_busyoverlay.moc"
