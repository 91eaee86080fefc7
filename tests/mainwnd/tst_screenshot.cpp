// The screenshot on the real client, taken as a player takes it (the tray item 截图, the key
// Ctrl+Shift+A): a PNG of the game page in the pictures folder, the same picture on the clipboard,
// a notice on the desktop, and the game keeping its focus and its keys. Also where the pictures
// folder cannot take the shot.
#include "browsertest.h"
#include "gamewnddriver.h"
#include "launcherdriver.h"
#include "mainwndtest.h"
#include "notificationservice.h"
#include "pixels.h"
#include "playerlogin.h"
#include "res/strings.h"
#include "support/portalprocess.h"
#include "support/processwait.h"
#include "support/testhome.h"
#include "traydriver.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

#define VERIFY_ALIVE(player)                                                                       \
    QVERIFY2((player).client.running(),                                                            \
             qPrintable(QStringLiteral("the client ended: ") + (player).client.standardError()))

// What the demo game paints: the board's background, its border, the page around it.
constexpr QRgb kBoardBackground = 0x120e0a;
constexpr QRgb kBoardBorder = 0x8a6a2e;
constexpr QRgb kPageBackground = 0x0b0907;

QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QRect screenRect()
{
    return QGuiApplication::primaryScreen()->geometry();
}

// Where the game view lies on the screen in the maximised presentation: below the 30-pixel strip.
QRect gameArea()
{
    const QRect work = workArea();
    return {work.x(), work.y() + 30, work.width(), work.height() - 30};
}

QString activeWindow()
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
}

// Every entry of `folder`, hidden ones too.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The share of the pixels of `part` of `image` that have exactly colour `rgb`.
double shareOf(const QImage& image, const QRect& part, QRgb rgb)
{
    const QRect inside = part & image.rect();
    if (inside.isEmpty())
        return 0;
    qint64 hits = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            hits += (image.pixel(x, y) & 0xffffff) == rgb;
    }
    return double(hits) / (qint64(inside.width()) * inside.height());
}

QImage clipboardImage()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return {};
    return qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestScreenshot final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void shotOfTheGamePage_data();
    void shotOfTheGamePage();
    void shotInTheGameWindowMode();
    void unwritableFolder();
    void fullDisk();

private:
    struct Player
    {
        explicit Player(const QString& portalUrl)
            : client(portalUrl)
        {}
        ClientRun client;
        QString main;
        qint64 pid = 0;
        QString pictures() const { return client.homePath() + QStringLiteral("/Pictures"); }
        QString shots() const { return pictures() + QStringLiteral("/Corvalin"); }
    };

    bool play(Player& player);
    bool activate(Player& player);
    // Takes a shot the way `how` names: "tray" (the tray item) or "key" (Ctrl+Shift+A).
    bool shoot(Player& player, const QString& how);
    // The notice that arrives after `before` notices, waiting for it; empty when none came.
    QString noticeAfter(qsizetype before);
    // The board's drawing area in a page of `viewport`'s size, as the page reported it.
    QRect reportedBoard(const QSize& viewport) const;
    qint64 count(const QString& path) const { return m_portal.requestCount(path); }
    // A key typed on the board reaches the game.
    bool keyReachesTheBoard(const QString& key);
    // The player clicks on the board and types there.
    bool startPlaying(Player& player);

    PortalProcess m_portal;
    PortalLayout m_layout;
    std::unique_ptr<TrayHost> m_tray;
    std::unique_ptr<TestSessionBus> m_bus;
    std::unique_ptr<NotificationService> m_notices;
};

void TestScreenshot::initTestCase()
{
    QVERIFY(m_portal.start());
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    m_layout = *layout;
    m_tray = std::make_unique<TrayHost>();
    QVERIFY(m_tray->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(workArea().height() < screenRect().height(), 20000);
    // A desktop's notification service on a session bus of the test's own, for every client run.
    m_bus = std::make_unique<TestSessionBus>();
    QVERIFY(!m_bus->address().isEmpty());
    m_notices = std::make_unique<NotificationService>(*m_bus);
    QVERIFY(m_notices->registered());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
}

void TestScreenshot::cleanupTestCase()
{
    m_notices.reset();
    m_bus.reset();
    m_tray.reset();
}

bool TestScreenshot::play(Player& player)
{
    const qint64 played = count(QStringLiteral("/play"));
    if (!player.client.start())
        return false;
    player.main = playThrough(player.client, m_portal, m_layout);
    player.pid = player.client.process().processId();
    return !player.main.isEmpty() &&
           QTest::qWaitFor([&] { return queryWindow(player.main).geometry == workArea(); },
                           20000) &&
           QTest::qWaitFor([&] { return count(QStringLiteral("/play")) > played; }, 30000) &&
           QTest::qWaitFor([&] { return !reportedBoard(gameArea().size()).isEmpty(); }, 30000);
}

bool TestScreenshot::activate(Player& player)
{
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), player.main}) &&
           QTest::qWaitFor([&] { return activeWindow() == player.main; }, 20000);
}

bool TestScreenshot::shoot(Player& player, const QString& how)
{
    if (how == QLatin1String("tray"))
        return clickTrayItem(player.pid, QStringLiteral("screenshotAction"));
    if (!activate(player))
        return false;
    pressKey(QStringLiteral("ctrl+shift+a"));
    return true;
}

QString TestScreenshot::noticeAfter(qsizetype before)
{
    if (!QTest::qWaitFor([&] { return m_notices->notices().size() > before; }, 20000))
        return {};
    return m_notices->notices().at(before).body;
}

QRect TestScreenshot::reportedBoard(const QSize& viewport) const
{
    // "/play/report/board/<width>x<height>/<x>,<y>,<width>,<height>"
    const QString prefix =
        QStringLiteral("/play/report/board/%1x%2/").arg(viewport.width()).arg(viewport.height());
    const QJsonObject paths = m_portal.stats().value(QStringLiteral("paths")).toObject();
    for (auto it = paths.begin(); it != paths.end(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const QStringList n = it.key().mid(prefix.size()).split(u',');
        if (n.size() == 4)
            return {n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()};
    }
    return {};
}

bool TestScreenshot::keyReachesTheBoard(const QString& key)
{
    const QString path = QStringLiteral("/play/report/key/") + key;
    const qint64 before = count(path);
    pressKey(key);
    return QTest::qWaitFor([&] { return count(path) > before; }, 20000);
}

bool TestScreenshot::startPlaying(Player& player)
{
    const QRect board = reportedBoard(gameArea().size());
    if (board.isEmpty() || !activate(player))
        return false;
    clickAt(player.main, board.center() + QPoint(0, 30));
    return keyReachesTheBoard(QStringLiteral("k"));
}

void TestScreenshot::shotOfTheGamePage_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("tray item") << QStringLiteral("tray");
    QTest::newRow("key Ctrl+Shift+A") << QStringLiteral("key");
}

void TestScreenshot::shotOfTheGamePage()
{
    QFETCH(QString, how);
    Player player(m_portal.baseUrl());
    QVERIFY2(play(player), qPrintable(player.client.standardError()));
    QVERIFY(!trayIconOf(player.pid).isEmpty());
    const QRect area = gameArea();
    const QRect board = reportedBoard(area.size());

    QVERIFY(startPlaying(player));
    VERIFY_ALIVE(player);
    const auto focusBalance = [&](const QString& what) {
        return count(QStringLiteral("/play/report/focus/") + what) -
               count(QStringLiteral("/play/report/blur/") + what);
    };
    const qint64 pageFocus = focusBalance(QStringLiteral("page"));
    const qint64 boardFocus = focusBalance(QStringLiteral("board"));
    const qint64 pageBlurs = count(QStringLiteral("/play/report/blur/page"));
    const qsizetype noticesBefore = m_notices->notices().size();

    QVERIFY(shoot(player, how));
    QStringList shots;
    QTRY_VERIFY_WITH_TIMEOUT(!(shots = entriesOf(player.shots())).isEmpty(), 20000);
    VERIFY_ALIVE(player);
    QCOMPARE(shots.size(), 1);
    const QString path = player.shots() + u'/' + shots.first();
    QVERIFY2(QRegularExpression(QStringLiteral("^Corvalin_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d"
                                               "\\.png$"))
                 .match(shots.first())
                 .hasMatch(),
             qPrintable(shots.first()));
    QCOMPARE(noticeAfter(noticesBefore), Texts::screenshotSaved(path));

    // The PNG is the game view: its size, the board where the page has it, in the game's colours.
    QImage png(path, "PNG");
    QVERIFY(!png.isNull());
    QCOMPARE(png.size(), area.size());
    png = png.convertToFormat(QImage::Format_RGB32);
    const double background = shareOf(png, board, kBoardBackground);
    QVERIFY2(background > 0.6, qPrintable(QString::number(background)));
    const QRect leftBorder(board.left() - 2, board.top() + 10, 2, board.height() - 20);
    const QRect rightBorder(board.right() + 1, board.top() + 10, 2, board.height() - 20);
    QVERIFY(shareOf(png, leftBorder, kBoardBorder) > 0.95);
    QVERIFY(shareOf(png, rightBorder, kBoardBorder) > 0.95);
    QVERIFY(shareOf(png, QRect(0, board.top(), 8, board.height()), kPageBackground) > 0.95);

    // The same picture is on the clipboard, which the client keeps offering.
    QImage clipped;
    QTRY_VERIFY_WITH_TIMEOUT(!(clipped = clipboardImage()).isNull(), 20000);
    QCOMPARE(imageDifference(clipped, png), 0);
    QVERIFY(
        QGuiApplication::clipboard()->mimeData()->formats().contains(QStringLiteral("image/png")));

    // The game kept the keyboard focus and takes the player's keys as before.
    QVERIFY(keyReachesTheBoard(QStringLiteral("j")));
    QCOMPARE(focusBalance(QStringLiteral("page")), pageFocus);
    QCOMPARE(focusBalance(QStringLiteral("board")), boardFocus);
    if (how == QLatin1String("key"))
        QCOMPARE(count(QStringLiteral("/play/report/blur/page")), pageBlurs);
    VERIFY_ALIVE(player);

    // A second shot within the same moment gets a name of its own; the first stays as it was.
    QFile first(path);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = first.readAll();
    QVERIFY(shoot(player, how));
    QTRY_COMPARE_WITH_TIMEOUT(entriesOf(player.shots()).size(), 2, 20000);
    QVERIFY(entriesOf(player.shots()).contains(shots.first()));
    first.close();
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), firstBytes);
    QVERIFY(keyReachesTheBoard(QStringLiteral("k")));
    VERIFY_ALIVE(player);

    // Hidden by the boss key, the window still gives the tray a shot of the game view.
    if (how == QLatin1String("tray")) {
        QVERIFY(activate(player));
        pressKey(QStringLiteral("F10"));
        QTRY_VERIFY_WITH_TIMEOUT(!viewable(player.main), 20000);
        const qsizetype before = m_notices->notices().size();
        QVERIFY(shoot(player, how));
        QTRY_COMPARE_WITH_TIMEOUT(entriesOf(player.shots()).size(), 3, 20000);
        const QString notice = noticeAfter(before);
        QVERIFY2(notice.startsWith(Texts::screenshotSaved(player.shots())), qPrintable(notice));
        const QImage hidden(notice.mid(notice.indexOf(player.shots())), "PNG");
        QCOMPARE(hidden.size(), area.size());
        VERIFY_ALIVE(player);
    }

    ::kill(pid_t(player.pid), SIGTERM);
    QVERIFY(hasEnded(player.client.process(), 30000));
}

void TestScreenshot::shotInTheGameWindowMode()
{
    Player player(m_portal.baseUrl());
    QVERIFY2(play(player), qPrintable(player.client.standardError()));
    const QRect area = gameArea();
    const QRect board = reportedBoard(area.size());

    // A game window of another process over the main window's view, showing another page.
    const QString childPage = QStringLiteral("/play/help");
    const qint64 served = count(childPage);
    GameChild child(clientEnvironment(player.client.homePath(), m_portal.baseUrl()));
    QVERIFY(child.start(
        QStringLiteral("-frameWnd=%1 -gameurl=%2").arg(player.main, m_portal.url(childPage))));
    QTRY_VERIFY_WITH_TIMEOUT(count(childPage) > served, 60000);
    QVERIFY2(child.running(), qPrintable(child.report()));
    const auto onScreen = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // Until the child has drawn its page, the screen shows the frame's board there.
    QTRY_VERIFY_WITH_TIMEOUT(shareOf(onScreen(), board, kBoardBackground) < 0.05, 30000);
    // The player clicks into the game window's page.
    QVERIFY(activate(player));
    clickAt(player.main, QPoint(area.width() / 2, 30 + area.height() / 2));
    const qsizetype noticesBefore = m_notices->notices().size();

    QVERIFY(clickTrayItem(player.pid, QStringLiteral("screenshotAction")));
    QStringList shots;
    QTRY_VERIFY_WITH_TIMEOUT(!(shots = entriesOf(player.shots())).isEmpty(), 20000);
    const QString path = player.shots() + u'/' + shots.first();
    QCOMPARE(noticeAfter(noticesBefore), Texts::screenshotSaved(path));
    VERIFY_ALIVE(player);
    QVERIFY2(child.running(), qPrintable(child.report()));

    // What the player sees there: the game window's page, not the frame's own view below it.
    QImage png(path, "PNG");
    QVERIFY(!png.isNull());
    QCOMPARE(png.size(), area.size());
    png = png.convertToFormat(QImage::Format_RGB32);
    QVERIFY(shareOf(png, board, kBoardBackground) < 0.05);
    const QImage seen = onScreen();
    const int differing = differingPixels(png, seen, 8);
    QVERIFY2(differing < area.width() * area.height() / 100,
             qPrintable(QString::number(differing)));
    QImage clipped;
    QTRY_VERIFY_WITH_TIMEOUT(!(clipped = clipboardImage()).isNull(), 20000);
    QCOMPARE(imageDifference(clipped, png), 0);

    child.process().kill();
    QVERIFY(hasEnded(child.process(), 10000));
    ::kill(pid_t(player.pid), SIGTERM);
    QVERIFY(hasEnded(player.client.process(), 30000));
}

void TestScreenshot::unwritableFolder()
{
    // A file where the shots' folder should be: no one, not even root, can put a file in it.
    Player player(m_portal.baseUrl());
    QVERIFY(QDir().mkpath(player.pictures()));
    QFile blocker(player.shots());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    QVERIFY(blocker.write("not a folder") > 0);
    blocker.close();
    QVERIFY2(play(player), qPrintable(player.client.standardError()));
    QVERIFY(startPlaying(player));
    const qsizetype noticesBefore = m_notices->notices().size();

    QVERIFY(clickTrayItem(player.pid, QStringLiteral("screenshotAction")));
    QCOMPARE(noticeAfter(noticesBefore), Texts::screenshotFolderUnwritable(player.shots()));
    QCOMPARE(entriesOf(player.pictures()), QStringList{QStringLiteral("Corvalin")});
    QVERIFY(blocker.open(QIODevice::ReadOnly));
    QCOMPARE(blocker.readAll(), QByteArray("not a folder"));
    VERIFY_ALIVE(player);
    // The game goes on.
    QVERIFY(keyReachesTheBoard(QStringLiteral("j")));
    VERIFY_ALIVE(player);

    ::kill(pid_t(player.pid), SIGTERM);
    QVERIFY(hasEnded(player.client.process(), 30000));
}

void TestScreenshot::fullDisk()
{
    if (::geteuid() != 0)
        QSKIP("mounting a full file system needs root");
    Player player(m_portal.baseUrl());
    QVERIFY(QDir().mkpath(player.pictures()));
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=64k"), QStringLiteral("tmpfs"),
                           player.pictures()}) != 0)
        QSKIP("no tmpfs can be mounted here");
    const auto unmount = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), player.pictures()});
    });
    // The shots' folder is there; the disk holds nothing more.
    QVERIFY(QDir().mkpath(player.shots()));
    QFile filler(player.pictures() + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    QVERIFY2(play(player), qPrintable(player.client.standardError()));
    const qsizetype noticesBefore = m_notices->notices().size();

    QVERIFY(clickTrayItem(player.pid, QStringLiteral("screenshotAction")));
    QCOMPARE(noticeAfter(noticesBefore), Texts::screenshotDiskFull());
    QCOMPARE(entriesOf(player.shots()), QStringList());
    QCOMPARE(entriesOf(player.pictures()),
             (QStringList{QStringLiteral("Corvalin"), QStringLiteral("filler")}));
    VERIFY_ALIVE(player);

    ::kill(pid_t(player.pid), SIGTERM);
    QVERIFY(hasEnded(player.client.process(), 30000));
}

CORVALIN_BROWSER_TEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
