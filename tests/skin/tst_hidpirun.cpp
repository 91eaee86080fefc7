#include "launcherdriver.h"
#include "namedcontrols.h"
#include "pixels.h"
#include "skin/pictures.h"
#include "support/processwait.h"
#include "titlefaces.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>

// The shipped client at screen scale 1 and 2 (QT_SCALE_FACTOR, as a player with a 2x screen sets
// it): its windows keep their sizes in device-independent pixels, and what shows on the screen is
// the picture drawn for that scale.

namespace {

// A login page that is one link to a game address: a click anywhere on it hands the address over.
const QByteArray kLoginPage =
    "<html><body style='margin:0;background:#201810'>"
    "<a id='play' href='/game?play_gamecode=1' style='display:block;width:100%;height:100vh'>"
    "play</a></body></html>";

QImage grabScreen(const QRect& area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The picture drawn for `scale`, in device pixels.
QImage pictureAt(int id, int scale)
{
    return loadPicture(id, scale).convertToFormat(QImage::Format_ARGB32);
}

// How many of the fully opaque pixels of `picture` show otherwise in `shown` (same size).
int differingOpaquePixels(const QImage& shown, const QImage& picture, int tolerance)
{
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qAlpha(p) == 255 && channelDifference(shown.pixel(x, y), p) > tolerance)
                ++differing;
        }
    return differing;
}

// The bounding box of the picture's points that are not fully transparent.
QRect visibleBounds(const QImage& picture)
{
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) != 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

QRect scaled(const QRect& r, int scale)
{
    return {r.topLeft() * scale, r.size() * scale};
}

void saveShot(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("CORVALIN_SCREENSHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        image.save(dir + QLatin1Char('/') + name);
}

} // namespace

class TestHiDpiRun final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowsAtScale_data();
    void windowsAtScale();

private:
    FixtureServer m_portal;
};

void TestHiDpiRun::initTestCase()
{
    QVERIFY(m_portal.isListening());
    m_portal.setPage(QStringLiteral("/pc/index.phtml"), kLoginPage);
    m_portal.setPage(QStringLiteral("/game"), "<html><body>game</body></html>");
}

void TestHiDpiRun::windowsAtScale_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("bossKey"); // the settings file's; empty: no settings file
    QTest::newRow("1x") << 1 << QString();
    // A moved boss key: its button's face is made by the client, for this scale too.
    QTest::newRow("2x") << 2 << QStringLiteral("F9");
}

void TestHiDpiRun::windowsAtScale()
{
    QFETCH(int, scale);
    QFETCH(QString, bossKey);
    const QString tag = QStringLiteral("%1x").arg(scale);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    ClientRun client(m_portal.baseUrl());
    if (!bossKey.isEmpty()) {
        QVERIFY(QDir().mkpath(client.dataFolder() + QStringLiteral("res")));
        QFile settings(client.dataFolder() + QStringLiteral("res/systemset.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        QVERIFY(settings.write("[Setting]\r\nscreentoggle=" + bossKey.toLatin1() + "\r\n") > 0);
    }
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    const bool started = client.start();
    qunsetenv("QT_SCALE_FACTOR");
    QVERIFY(started);
    QVERIFY2(client.waitForWindows(), qPrintable(client.standardError()));
    QVERIFY(client.running());

    // The launcher and its panel: 1600 x 800 device-independent pixels; the panel's shape is its
    // page and its two buttons at their places.
    const XWindowState launcher = queryWindow(client.launcher());
    QCOMPARE(launcher.geometry.size(), QSize(1600, 800) * scale);
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(client.panel()).shapeExtents,
                              scaled(QRect(337, 175, 986, 526) | QRect(1349, 153, 28, 28), scale),
                              60000);
    QCOMPARE(queryWindow(client.panel()).geometry, launcher.geometry);
    QVERIFY(client.running());
    // The launcher's shape is its picture's visible part, in device-independent pixels.
    const QRect bounds = visibleBounds(pictureAt(Pictures::Launcher, 1));
    const QRect extents = queryWindow(client.launcher()).shapeExtents;
    QVERIFY2((extents.topLeft() - bounds.topLeft() * scale).manhattanLength() <= 2 * scale &&
                 (extents.bottomRight() - bounds.bottomRight() * scale).manhattanLength() <=
                     2 * scale,
             qPrintable(QStringLiteral("shape %1,%2 %3x%4")
                            .arg(extents.x())
                            .arg(extents.y())
                            .arg(extents.width())
                            .arg(extents.height())));

    // The banner's title shows the picture drawn for this scale, pixel for pixel: at 2x not the
    // 1x picture enlarged.
    const QRect title(660, 75, 290, 55);
    const QImage art = pictureAt(Pictures::Launcher, scale).copy(scaled(title, scale));
    const QImage shownTitle =
        grabScreen(scaled(title, scale).translated(launcher.geometry.topLeft()));
    saveShot(grabScreen(screen), QStringLiteral("launcher-%1.png").arg(tag));
    QVERIFY2(differingOpaquePixels(shownTitle, art, 8) * 100 < art.width() * art.height(),
             qPrintable(QString::number(differingOpaquePixels(shownTitle, art, 8))));
    if (scale > 1) {
        const QImage enlarged =
            pictureAt(Pictures::Launcher, 1)
                .copy(title)
                .scaled(art.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QVERIFY(differingOpaquePixels(shownTitle, enlarged, 24) * 20 > art.width() * art.height());
    }

    // A click on the page hands the game address over; the main window covers the work area.
    clickAt(client.panel(), scaled(QRect(337 + 400, 175 + 200, 1, 1), scale).topLeft());
    QTRY_VERIFY_WITH_TIMEOUT(client.handedOver(), 60000);
    QVERIFY(client.running());
    const qint64 pid = client.process().processId();
    QString main;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(main = windowOf(pid, QStringLiteral("Corvalin"), QStringLiteral("corvalin-main")))
             .isEmpty(),
        30000);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(main).geometry, work, 20000);
    QVERIFY(client.running());

    // The strip's left end, 203 x 30 device-independent pixels at the window's top left, is the
    // picture drawn for this scale.
    const QImage left = pictureAt(Pictures::TitleLeft, scale);
    QCOMPARE(left.size(), QSize(203, 30) * scale);
    QImage shownLeft;
    QTRY_VERIFY_WITH_TIMEOUT(
        differingOpaquePixels(shownLeft = grabScreen(QRect(work.topLeft(), left.size())), left,
                              8) == 0,
        20000);
    saveShot(grabScreen(QRect(work.topLeft(), QSize(work.width(), 40 * scale))),
             QStringLiteral("strip-%1.png").arg(tag));
    saveShot(grabScreen(screen), QStringLiteral("mainwindow-%1.png").arg(tag));
    if (scale > 1) {
        const QImage enlarged =
            pictureAt(Pictures::TitleLeft, 1)
                .scaled(left.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QVERIFY(differingOpaquePixels(shownLeft, enlarged, 24) * 20 > left.width() * left.height());
    }
    QVERIFY(client.running());

    // The boss-key button shows its face for the key in force drawn for this scale: the committed
    // picture for F10, the client's own face for another key, and at 2x not the 1x face enlarged.
    const QString named = bossKey.isEmpty() ? QStringLiteral("F10") : bossKey;
    const QImage face = titleFaceAtRest(TitleButtons::BossKeyButton, named, scale);
    const TitleButtons::Button& boss = TitleButtons::button(TitleButtons::BossKeyButton);
    const QRect bossRect(work.right() + 1 - boss.fromRight * scale,
                         work.top() + TitleButtons::kTop * scale, boss.width * scale,
                         boss.height * scale);
    // Where the window says the button is, in the screen's pixels, is where it is drawn.
    QTRY_COMPARE_WITH_TIMEOUT(controlRect(main, QStringLiteral("bossKeyButton")),
                              std::optional<QRect>(bossRect.translated(-work.topLeft())), 20000);
    QImage shownBoss;
    QTRY_VERIFY2_WITH_TIMEOUT(imageDifference(shownBoss = grabScreen(bossRect), face) <= 1,
                              qPrintable(QString::number(imageDifference(shownBoss, face))), 20000);
    if (scale > 1) {
        const QImage enlarged =
            titleFaceAtRest(TitleButtons::BossKeyButton, named, 1)
                .scaled(face.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QVERIFY(differingPixels(shownBoss, enlarged, 24) * 20 > face.width() * face.height());
    }
    QVERIFY(client.running());

    // The close button asks; Enter confirms and the client ends with status 0.
    QVERIFY(clickControl(main, QStringLiteral("closeButton")));
    const QString box =
        waitForNamedWindow(pid, QStringLiteral("skinMessageBox"), QStringLiteral("关闭提示"));
    QVERIFY(!box.isEmpty());
    QVERIFY(client.running());
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        box, QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY(hasEnded(client.process(), 30000));
    QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process().exitCode(), 0);
}

QTEST_MAIN(TestHiDpiRun)
#include "tst_hidpirun.moc"
