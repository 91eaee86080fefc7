#include "browsertest.h"
#include "launcherdriver.h"
#include "mainwnd/gameview.h"
#include "mainwnd/hotkeys.h"
#include "mainwnd/mainwindow.h"
#include "mainwnd/pagezoom.h"
#include "mainwnd/titlebar.h"
#include "mainwnd/trayicon.h"
#include "mainwndtest.h"
#include "namedcontrols.h"
#include "pixels.h"
#include "res/strings.h"
#include "settings/settings.h"
#include "skin/labelface.h"
#include "skin/picturebutton.h"
#include "skin/pictures.h"
#include "skin/skinmessagebox.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "titlefaces.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// What the window asked of a registered game window, in order. The answer to a sent message
// comes later, from the event loop, as the game window's would.
class RecordingLink final : public GameChildLink
{
public:
    // `answering`: whether the game window answers sent messages (read at each send).
    RecordingLink(QStringList* log, const bool* answering)
        : m_log(log)
        , m_answering(answering)
    {}
    void sendResize(Platform::WindowId child, bool full, Done done) override
    {
        *m_log << QStringLiteral("resize %1 %2").arg(child).arg(int(full));
        doneLater(std::move(done), *m_answering);
    }
    void postRefresh(Platform::WindowId child) override
    {
        *m_log << QStringLiteral("refresh %1").arg(child);
    }
    void sendClose(Platform::WindowId child, Done done) override
    {
        *m_log << QStringLiteral("close %1").arg(child);
        doneLater(std::move(done), *m_answering);
    }

private:
    QStringList* m_log;
    const bool* m_answering;
};

const TitleBar::Control kTitleButtonIds[] = {
    TitleBar::CloseButton,      TitleBar::MaximizeButton, TitleBar::RestoreButton,
    TitleBar::MinimizeButton,   TitleBar::ServerButton,   TitleBar::BossKeyButton,
    TitleBar::FullScreenButton, TitleBar::RefreshButton,  TitleBar::ClearCacheButton};

// The trial ground's background (game.css).
constexpr QRgb kPageBackground = 0xff0b0907;

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// The settings file holds `lines` in [Setting] while the object lives; then it is as it was.
class SettingsFile final
{
public:
    explicit SettingsFile(const QByteArray& lines)
    {
        QFile file(settingsFilePath());
        m_existed = file.open(QIODevice::ReadOnly);
        m_before = m_existed ? file.readAll() : QByteArray();
        file.close();
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!lines.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("[Setting]\r\n" + lines);
    }
    ~SettingsFile()
    {
        QFile file(settingsFilePath());
        if (!m_existed)
            file.remove();
        else if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(m_before);
    }

private:
    bool m_existed = false;
    QByteArray m_before;
};

} // namespace

class TestMainWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsMaximisedOnTheGamePage();
    void restoredLayout_data();
    void restoredLayout();
    void fullScreen();
    void publishedControls_data();
    void publishedControls();
    void enterAndEscapeNeverEndTheWindow();
    void closeRequests();
    void exitQuestion();
    void dragging();
    void doubleClickOnTheStrip();
    void refreshReachesThePortal();
    void stuckGamePage_data();
    void stuckGamePage();
    void bossKey();
    void minimiseThenBossKey();
    void restoreFromTaskbarRefits();
    void gameChildMessages();
    void changeServer();
    void stripPixels();
    void keysNamed_data();
    void keysNamed();
    void trayIcon();
    void savedZoomFromTheStart();
    void keysAreTheGames();
    void pageFullScreen();

private:
    // The window on the portal's game page, shown, active and loaded; or on `gameUrl`, whose
    // page may take `loadTimeout` to show, shown and active only.
    void openWindow(const QString& gameUrl = {},
                    std::chrono::milliseconds loadTimeout = LoadWatchdog::kDefaultTimeout);
    // The window's questions are answered with `answer` from now on; the record starts afresh.
    void answerNext(SkinMessageBox::Answer answer)
    {
        m_answer = answer;
        m_questions.clear();
    }
    // Title and text of the last question asked (empty when none was).
    QStringList lastQuestion() const { return m_questions.value(m_questions.size() - 1); }
    // Runs the event loop until the window's run ends, as the program's loop would.
    bool runUntilEnded();
    bool pressKey(const char* name);
    // The page records the keys it receives (pageKeys()).
    void recordPageKeys();
    QStringList pageKeys();
    bool gameHasFocus() const;
    bool visibleTitleButtons(bool visible) const;
    PictureButton* button(TitleBar::Control control) const
    {
        return m_dlg->titleBar()->button(control);
    }
    QPoint globalOf(QWidget* w, QPoint local) const { return w->mapToGlobal(local); }
    // The window system shows the window minimised.
    bool iconic() const
    {
        return m_dlg->isMinimized() &&
               queryWindow(QString::number(m_dlg->winId())).wmState == QLatin1String("Iconic");
    }

    PortalProcess m_portal;
    QString m_gameUrl;
    QString m_trialGroundUrl;
    MainWindow* m_dlg = nullptr;
    QStringList m_childLog;
    bool m_childAnswers = true;
    int m_freshStarts = 0;
    SkinMessageBox::Answer m_answer = SkinMessageBox::Answer::Cancel;
    QList<QStringList> m_questions;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_portal.start());
    m_gameUrl = loginAndPickServer(m_portal);
    QVERIFY(m_gameUrl.contains(QStringLiteral("play_gamecode")));
    m_trialGroundUrl = loginAndPickServer(m_portal, 5);
    QVERIFY(m_trialGroundUrl.contains(QStringLiteral("server=5")));
}

void TestMainWindow::init()
{
    // A tray host of an earlier test takes its panel away a moment after it ends.
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::primaryScreen()->availableGeometry(),
                              QGuiApplication::primaryScreen()->geometry(), 20000);
    m_childLog.clear();
    m_childAnswers = true;
    m_freshStarts = 0;
    answerNext(SkinMessageBox::Answer::Cancel);
}

void TestMainWindow::openWindow(const QString& gameUrl, std::chrono::milliseconds loadTimeout)
{
    m_dlg = new MainWindow;
    m_dlg->setAsker([this](QWidget*, const QString& title, const QString& text) {
        m_questions << QStringList{title, text};
        return m_answer;
    });
    m_dlg->setFreshClientStarter([this] { ++m_freshStarts; });
    m_dlg->setGameChildLink(std::make_unique<RecordingLink>(&m_childLog, &m_childAnswers));
    m_dlg->setPageLoadTimeout(loadTimeout);
    QVERIFY(m_dlg->initialise(gameUrl.isEmpty() ? m_gameUrl : gameUrl));
    QSignalSpy loaded(m_dlg->gameView(), &QWebEngineView::loadFinished);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg, 20000));
    if (!gameUrl.isEmpty())
        return;
    QVERIFY(loaded.wait(30000));
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), m_dlg->workArea(), 10000);
    recordPageKeys();
}

void TestMainWindow::recordPageKeys()
{
    runScript(m_dlg->gameView()->page(),
              QStringLiteral("window.__keys=[];document.addEventListener('keydown',"
                             "function(e){window.__keys.push(e.key);},true);true"));
}

bool TestMainWindow::gameHasFocus() const
{
    // The window's focus widget: the toolkit may count the window as active a moment late.
    const QWidget* focus = m_dlg->focusWidget();
    const GameView* view = m_dlg->gameView();
    return focus && (focus == view || view->isAncestorOf(focus));
}

bool TestMainWindow::runUntilEnded()
{
    QSignalSpy ended(m_dlg, &MainWindow::runEnded);
    return ended.wait(30000) && ended.count() == 1 && m_dlg->isRunEnded();
}

void TestMainWindow::cleanup()
{
    delete m_dlg;
    m_dlg = nullptr;
}

bool TestMainWindow::pressKey(const char* name)
{
    return xdotool({QStringLiteral("key"), key(name)});
}

QStringList TestMainWindow::pageKeys()
{
    return runScript(m_dlg->gameView()->page(), QStringLiteral("window.__keys")).toStringList();
}

bool TestMainWindow::visibleTitleButtons(bool visible) const
{
    for (const TitleBar::Control id : kTitleButtonIds) {
        if (id == TitleBar::MaximizeButton || id == TitleBar::RestoreButton)
            continue;
        if (button(id)->isVisible() != visible)
            return false;
    }
    return true;
}

void TestMainWindow::startsMaximisedOnTheGamePage()
{
    openWindow();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(m_dlg->geometry(), work);
    QCOMPARE(m_dlg->windowTitle(), Texts::windowTitle());
    QVERIFY(m_dlg->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(m_dlg->isMaximizedPresentation());
    QVERIFY(button(TitleBar::RestoreButton)->isVisible());
    QVERIFY(!button(TitleBar::MaximizeButton)->isVisible());
    QVERIFY(visibleTitleButtons(true));
    QCOMPARE(button(TitleBar::CloseButton)->x(), m_dlg->width() - 28);
    QCOMPARE(m_dlg->gameView()->geometry(), QRect(0, 30, work.width(), work.height() - 30));
    QCOMPARE(m_dlg->gameView()->url().toString(QUrl::FullyEncoded), m_gameUrl);
    QCOMPARE(m_dlg->gameUrl(), m_gameUrl);
    // No button on the strip but these nine, so nothing else of it shows.
    QCOMPARE(m_dlg->titleBar()->findChildren<PictureButton*>().size(),
             qsizetype(std::size(kTitleButtonIds)));
}

void TestMainWindow::restoredLayout_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QRect>("geometry"); // with a client width of 1000

    QTest::newRow("close") << int(TitleBar::CloseButton) << QRect(972, 3, 28, 26);
    QTest::newRow("maximise") << int(TitleBar::MaximizeButton) << QRect(943, 3, 28, 26);
    QTest::newRow("minimise") << int(TitleBar::MinimizeButton) << QRect(914, 3, 28, 26);
    QTest::newRow("full screen") << int(TitleBar::FullScreenButton) << QRect(808, 3, 85, 24);
    QTest::newRow("boss key") << int(TitleBar::BossKeyButton) << QRect(706, 3, 97, 24);
    QTest::newRow("clear cache") << int(TitleBar::ClearCacheButton) << QRect(616, 3, 85, 24);
    QTest::newRow("refresh") << int(TitleBar::RefreshButton) << QRect(542, 3, 78, 24);
    QTest::newRow("server") << int(TitleBar::ServerButton) << QRect(478, 3, 59, 24);
}

void TestMainWindow::restoredLayout()
{
    QFETCH(int, id);
    QFETCH(QRect, geometry);

    openWindow();
    QTest::mouseClick(button(TitleBar::RestoreButton), Qt::LeftButton);
    const QRect work = m_dlg->workArea();
    const QRect centred(work.x() + (work.width() - 1000) / 2, work.y() + (work.height() - 700) / 2,
                        1000, 700);
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), centred, 10000);
    QVERIFY(!m_dlg->isMaximizedPresentation());
    QVERIFY(button(TitleBar::MaximizeButton)->isVisible());
    QVERIFY(!button(TitleBar::RestoreButton)->isVisible());
    QCOMPARE(button(TitleBar::Control(id))->geometry(), geometry);
    QCOMPARE(m_dlg->gameView()->geometry(), QRect(0, 30, 1000, 670));

    // Back to the work area, where the buttons hang from the new right edge.
    QTest::mouseClick(button(TitleBar::MaximizeButton), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), work, 10000);
    QCOMPARE(button(TitleBar::Control(id))->geometry(),
             geometry.translated(work.width() - 1000, 0));
    QVERIFY(button(TitleBar::RestoreButton)->isVisible());
    QVERIFY(!button(TitleBar::MaximizeButton)->isVisible());
}

void TestMainWindow::fullScreen()
{
    openWindow();
    const QRect work = m_dlg->workArea();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    // From the maximised and from the restored presentation: F11 twice ends maximised.
    for (bool restoredFirst : {false, true}) {
        if (restoredFirst) {
            button(TitleBar::RestoreButton)->click();
            QTRY_COMPARE_WITH_TIMEOUT(m_dlg->width(), 1000, 10000);
        }
        QVERIFY(pressKey("F11"));
        QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isFullScreen(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), screen, 10000);
        QVERIFY(visibleTitleButtons(false));
        QVERIFY(!button(TitleBar::RestoreButton)->isVisible() &&
                !button(TitleBar::MaximizeButton)->isVisible());
        QCOMPARE(m_dlg->gameView()->geometry(), QRect(QPoint(0, 0), screen.size()));

        // Escape goes to the page and leaves full screen alone.
        QVERIFY(pressKey("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(pageKeys().contains(QStringLiteral("Escape")), 10000);
        QVERIFY(m_dlg->isFullScreen());

        QVERIFY(pressKey("F11"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isFullScreen(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), work, 10000);
        QVERIFY(m_dlg->isMaximizedPresentation());
        QVERIFY(visibleTitleButtons(true));
        QVERIFY(button(TitleBar::RestoreButton)->isVisible());
        QVERIFY(!button(TitleBar::MaximizeButton)->isVisible());
        QCOMPARE(m_dlg->gameView()->geometry(), QRect(0, 30, work.width(), work.height() - 30));
    }
    // The page never saw the hot keys.
    QVERIFY(!pageKeys().contains(QStringLiteral("F11")));
}

void TestMainWindow::publishedControls_data()
{
    QTest::addColumn<QString>("presentation");
    QTest::addColumn<QStringList>("names"); // besides the window's own entry

    const QStringList others{u"closeButton"_s,     u"minimizeButton"_s,   u"serverButton"_s,
                             u"bossKeyButton"_s,   u"fullScreenButton"_s, u"refreshButton"_s,
                             u"clearCacheButton"_s};
    QTest::newRow("maximised") << u"maximised"_s << others + QStringList{u"restoreButton"_s};
    QTest::newRow("restored") << u"restored"_s << others + QStringList{u"maximizeButton"_s};
    QTest::newRow("full screen") << u"full screen"_s << QStringList();
}

void TestMainWindow::publishedControls()
{
    // What other processes read of the window: the buttons a player can click in each
    // presentation, where the window has them.
    QFETCH(QString, presentation);
    QFETCH(QStringList, names);
    openWindow();
    QCOMPARE(unnamedButtons(*m_dlg), QStringList());
    if (presentation == "restored"_L1) {
        button(TitleBar::RestoreButton)->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->width(), 1000, 10000);
    } else if (presentation == "full screen"_L1) {
        button(TitleBar::FullScreenButton)->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isFullScreen(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), QGuiApplication::primaryScreen()->geometry(),
                                  10000);
    }
    const QString window = QString::number(m_dlg->winId());
    const qreal r = m_dlg->devicePixelRatioF();
    const auto native = [r](const QRect& g) {
        return QRect(qRound(g.x() * r), qRound(g.y() * r), qRound(g.width() * r),
                     qRound(g.height() * r));
    };
    // The window's own entry first, then the buttons in any order.
    const auto listed = [&] {
        QStringList listed;
        const QList<NamedControl> controls = ::publishedControls(window);
        for (const NamedControl& control : controls)
            listed << control.name;
        if (!listed.isEmpty())
            std::sort(listed.begin() + 1, listed.end());
        return listed;
    };
    names.prepend(u"mainWindow"_s);
    std::sort(names.begin() + 1, names.end());
    QTRY_COMPARE_WITH_TIMEOUT(listed(), names, 10000);
    const QList<NamedControl> controls = ::publishedControls(window);
    QCOMPARE(controls.first().rect, native(m_dlg->rect()));
    if (presentation != "full screen"_L1) {
        const auto close = std::find_if(controls.begin(), controls.end(),
                                        [](const auto& c) { return c.name == "closeButton"_L1; });
        QCOMPARE(close->rect, native(QRect(m_dlg->width() - 28, 3, 28, 26)));
    }
}

void TestMainWindow::enterAndEscapeNeverEndTheWindow()
{
    openWindow();
    QVERIFY(pressKey("Return"));
    QVERIFY(pressKey("Escape"));
    QTRY_COMPARE_WITH_TIMEOUT(
        pageKeys(), QStringList({QStringLiteral("Enter"), QStringLiteral("Escape")}), 10000);
    // Keys the page leaves alone come back to the window: still nothing closes.
    QTest::keyClick(m_dlg, Qt::Key_Escape);
    QTest::keyClick(m_dlg, Qt::Key_Return);
    // A key for the page after them goes through the window system: once the page has it, the
    // window has done all it would do about the two before.
    QVERIFY(pressKey("Return"));
    QTRY_COMPARE_WITH_TIMEOUT(
        pageKeys(),
        QStringList({QStringLiteral("Enter"), QStringLiteral("Escape"), QStringLiteral("Enter")}),
        10000);
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(m_dlg->geometry(), m_dlg->workArea());
}

void TestMainWindow::closeRequests()
{
    openWindow();
    const QRect work = m_dlg->workArea();

    // Outside full screen: the exit question; declined, nothing changes.
    answerNext(SkinMessageBox::Answer::Cancel);
    sendCloseRequest(m_dlg->winId());
    QTRY_COMPARE_WITH_TIMEOUT(lastQuestion().value(0), QStringLiteral("关闭提示"), 10000);
    QCOMPARE(lastQuestion().value(1), QStringLiteral("是否退出《Corvalin》微端？"));
    // The next close request, answered below, comes after anything this one could still do;
    // the window is checked again then.
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(m_dlg->geometry(), work);

    // In full screen: asked as well, and declining leaves full screen.
    button(TitleBar::FullScreenButton)->click();
    QVERIFY(m_dlg->isFullScreen());
    answerNext(SkinMessageBox::Answer::Cancel);
    sendCloseRequest(m_dlg->winId());
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isFullScreen(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), work, 10000);
    QVERIFY(m_dlg->isVisible());
    QVERIFY(button(TitleBar::RestoreButton)->isVisible());

    // A close that does not come from the window manager only leaves full screen.
    button(TitleBar::FullScreenButton)->click();
    answerNext(SkinMessageBox::Answer::Ok);
    m_dlg->close();
    QVERIFY(!m_dlg->isFullScreen());
    QVERIFY(m_dlg->isVisible());
}

void TestMainWindow::exitQuestion()
{
    openWindow();
    QVERIFY(m_dlg->isTrayIconAdded());
    const QRect before = m_dlg->geometry();

    // Declined from the button and from the tray menu's command: nothing changes.
    const std::function<void()> asks[] = {
        [this] { button(TitleBar::CloseButton)->click(); },
        [this] { m_dlg->trayIcon()->exitAction()->trigger(); },
    };
    for (const auto& ask : asks) {
        answerNext(SkinMessageBox::Answer::Cancel);
        ask();
        QCOMPARE(lastQuestion().value(0), QStringLiteral("关闭提示"));
        QVERIFY(m_dlg->isVisible());
        QVERIFY(m_dlg->isTrayIconAdded());
        QCOMPARE(m_dlg->geometry(), before);
    }

    // Accepted: the modal run ends with 0, the tray icon is gone, a game window is told.
    m_dlg->attachGameWindow(77);
    m_childLog.clear();
    QTimer::singleShot(0, m_dlg, [this] {
        answerNext(SkinMessageBox::Answer::Ok);
        button(TitleBar::CloseButton)->click();
    });
    QVERIFY(runUntilEnded());
    QVERIFY(!m_dlg->isVisible());
    QVERIFY(!m_dlg->isTrayIconAdded());
    QVERIFY(!m_dlg->trayIcon() || !m_dlg->trayIcon()->isVisible());
    QCOMPARE(m_childLog, QStringList{QStringLiteral("close 77")});
}

void TestMainWindow::dragging()
{
    openWindow();
    const QPoint delta(150, 120);
    auto drag = [&](QPoint from) {
        return dragPointer(from, from + delta);
    };

    // Maximised: the strip does not move the window.
    const QRect maximised = m_dlg->geometry();
    QVERIFY(drag(globalOf(m_dlg, QPoint(400, 15))));
    // A click on the refresh button afterwards reloads the page; the window system delivers the
    // drag's events before it, so by then the drag has done whatever it would do.
    QSignalSpy loaded(m_dlg->gameView(), &QWebEngineView::loadFinished);
    QWidget* refresh = button(TitleBar::RefreshButton);
    const QPoint refreshAt = globalOf(refresh, refresh->rect().center());
    QVERIFY(
        xdotool({QStringLiteral("mousemove"), QString::number(refreshAt.x()),
                 QString::number(refreshAt.y()), QStringLiteral("click"), QStringLiteral("1")}));
    // Counted, not waited for: the reload may finish while xdotool still runs.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    QCOMPARE(m_dlg->geometry(), maximised);

    // Restored: it drags.
    button(TitleBar::RestoreButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->width(), 1000, 10000);
    // The drag starts from where the X server has the window.
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(QString::number(m_dlg->winId())).geometry,
                              m_dlg->geometry(), 10000);
    const QRect restored = m_dlg->geometry();
    QVERIFY(drag(globalOf(m_dlg, QPoint(300, 15))));
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), restored.translated(delta), 10000);
}

void TestMainWindow::doubleClickOnTheStrip()
{
    openWindow();
    const QRect work = m_dlg->workArea();
    const QPoint strip = globalOf(m_dlg, QPoint(400, 15));
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(strip.x()),
                     QString::number(strip.y()), QStringLiteral("click"),
                     QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->size(), QSize(1000, 700), 10000);
    QVERIFY(!m_dlg->isMaximizedPresentation());
    QVERIFY(button(TitleBar::MaximizeButton)->isVisible());
    QVERIFY(!button(TitleBar::RestoreButton)->isVisible());

    const QPoint restoredStrip = globalOf(m_dlg, QPoint(300, 15));
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(restoredStrip.x()),
                     QString::number(restoredStrip.y()), QStringLiteral("click"),
                     QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), work, 10000);
    QVERIFY(m_dlg->isMaximizedPresentation());
    QVERIFY(button(TitleBar::RestoreButton)->isVisible());
}

void TestMainWindow::refreshReachesThePortal()
{
    openWindow();
    const qint64 served = m_portal.requestCount(QStringLiteral("/play"));
    QVERIFY(served >= 1);

    // Loads are counted, not waited for: a reload may finish while xdotool still runs.
    QSignalSpy loaded(m_dlg->gameView(), &QWebEngineView::loadFinished);
    QVERIFY(pressKey("F5"));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(QStringLiteral("/play")), served + 1, 10000);

    const QPoint refresh = globalOf(button(TitleBar::RefreshButton), QPoint(39, 12));
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(refresh.x()),
                     QString::number(refresh.y()), QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(QStringLiteral("/play")), served + 2, 10000);
}

void TestMainWindow::stuckGamePage_data()
{
    QTest::addColumn<bool>("endless");  // else the server takes the request and says nothing
    QTest::addColumn<bool>("byButton"); // else F5
    QTest::newRow("never answers, F5") << false << false;
    QTest::newRow("never ends, refresh button") << true << true;
}

void TestMainWindow::stuckGamePage()
{
    QFETCH(bool, endless);
    QFETCH(bool, byButton);
    FixtureServer server;
    server.setPage(QStringLiteral("/play"), "<!doctype html><p id='game'>game</p>");
    server.setEndless(QStringLiteral("/play"), endless);
    server.setHeld(!endless);
    const QString game = server.baseUrl() + QStringLiteral("/play?play_gamecode=stuck");
    openWindow(game, 1000ms);

    // The notice lies over the page, says what happened and how to try again, and follows the
    // page's place.
    QLabel* notice = m_dlg->pageNotice();
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 30000);
    QCOMPARE(notice->geometry(), m_dlg->gameView()->geometry());
    QVERIFY(notice->text().contains(Texts::gamePageStalledTitle()));
    QVERIFY(notice->text().contains(game.toHtmlEscaped()));
    QVERIFY(notice->text().contains(Texts::gamePageRecoveryHint()));
    // The load was stopped: an endless page is hung up on (and a held answer, sent below, is
    // taken by no one).
    QTRY_COMPARE_WITH_TIMEOUT(server.endlessBodies(), 0, 30000);
    m_dlg->restore();
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->gameView()->width(), MainWindow::kRestoredWidth, 10000);
    QCOMPARE(notice->geometry(), m_dlg->gameView()->geometry());
    QVERIFY(notice->isVisible());
    QCOMPARE(server.count(QStringLiteral("/play")), 1);

    // The server answers again: the retry asks for the game address once more, with the usual
    // time to show, and the notice goes.
    QSignalSpy completed(m_dlg->gameView()->page(), &ClientPage::documentCompleted);
    server.setEndless(QStringLiteral("/play"), false);
    server.setHeld(false);
    m_dlg->gameView()->watchLoading(LoadWatchdog::kDefaultTimeout);
    QSignalSpy loaded(m_dlg->gameView(), &QWebEngineView::loadFinished);
    if (byButton)
        QTest::mouseClick(button(TitleBar::RefreshButton), Qt::LeftButton);
    else
        QVERIFY(pressKey("F5"));
    QTRY_COMPARE_WITH_TIMEOUT(server.count(QStringLiteral("/play")), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && loaded.last().value(0).toBool(), 30000);
    QVERIFY(!notice->isVisible());
    QCOMPARE(completed.size(), 1);
    QCOMPARE(m_dlg->gameView()->url().toString(QUrl::FullyEncoded), game);
    QCOMPARE(
        runScript(m_dlg->gameView()->page(), QStringLiteral("!!document.getElementById('game')"))
            .toBool(),
        true);
}

void TestMainWindow::bossKey()
{
    // With a tray to bring it back, the boss key hides the window.
    TrayHost tray;
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::primaryScreen()->availableGeometry().height() < 1080,
                             20000);
    openWindow();
    QVERIFY(m_dlg->hotKeys()->isRegistered());
    QVERIFY(pressKey("F10"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isVisible(), 10000);
    // Hidden, the window is no longer active and the keys are given back.
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->hotKeys()->isRegistered(), 10000);
    // The tray menu's first item shows it again (the keys coming back with the player's click on
    // the tray are the end-to-end test's).
    m_dlg->trayIcon()->toggleAction()->trigger();
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(m_dlg->geometry(), m_dlg->workArea());

    // The boss-key button hides as well.
    QTest::mouseClick(button(TitleBar::BossKeyButton), Qt::LeftButton);
    QVERIFY(!m_dlg->isVisible());
    m_dlg->trayIcon()->toggleAction()->trigger(); // the tray menu's first item shows it again
    QVERIFY(m_dlg->isVisible());

    // With another window active, F5 and F11 are not the client's: they reach that window.
    struct KeyRecorder : QWidget
    {
        QStringList keys;
        void keyPressEvent(QKeyEvent* event) override
        {
            keys << QKeySequence(event->key()).toString();
        }
    } other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->hotKeys()->isRegistered(), 10000);
    const qint64 served = m_portal.requestCount(QStringLiteral("/play"));
    QVERIFY(pressKey("F11"));
    QVERIFY(pressKey("F5"));
    QTRY_COMPARE_WITH_TIMEOUT(other.keys,
                              QStringList({QStringLiteral("F11"), QStringLiteral("F5")}), 10000);
    QVERIFY(!m_dlg->isFullScreen());
    QCOMPARE(m_portal.requestCount(QStringLiteral("/play")), served);

    // A key the display hands to the main window is the window's even while the toolkit still
    // counts another window as active (its report of the activation comes later).
    QTest::keyClick(m_dlg->windowHandle(), Qt::Key_F11);
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isFullScreen(), 10000);
    QTest::keyClick(m_dlg->windowHandle(), Qt::Key_F11);
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isFullScreen(), 10000);
    QCOMPARE(other.keys, QStringList({QStringLiteral("F11"), QStringLiteral("F5")}));
}

void TestMainWindow::minimiseThenBossKey()
{
    TrayHost tray;
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::primaryScreen()->availableGeometry().height() < 1080,
                             20000);
    openWindow();
    // Minimised, the window has no keys: the taskbar brings it back (the button's mark stays).
    auto backFromTaskbar = [this] {
        QTRY_VERIFY_WITH_TIMEOUT(iconic(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->hotKeys()->isRegistered(), 10000);
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QString::number(m_dlg->winId())}));
        QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isActiveWindow() && m_dlg->hotKeys()->isRegistered(),
                                 10000);
        QVERIFY(m_dlg->isMinimizedByButton());
    };

    // Restored, then minimised with the button: F10 then applies the restored presentation again
    // and keeps the window in front instead of hiding it.
    button(TitleBar::RestoreButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->width(), 1000, 10000);
    const QRect restored = m_dlg->geometry();
    QTest::mouseClick(button(TitleBar::MinimizeButton), Qt::LeftButton);
    QVERIFY(m_dlg->isMinimizedByButton());
    backFromTaskbar();
    QVERIFY(pressKey("F10"));
    // The mark goes with the key's handling; a late state report of the window system alone can
    // make the window look restored before the key arrives.
    QTRY_VERIFY_WITH_TIMEOUT(
        !m_dlg->isMinimized() && m_dlg->isVisible() && !m_dlg->isMinimizedByButton(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isActiveWindow(), 10000);
    QCOMPARE(m_dlg->geometry(), restored);
    QVERIFY(button(TitleBar::MaximizeButton)->isVisible());

    // Maximised, minimised with the button: F10 maximises it again.
    button(TitleBar::MaximizeButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), m_dlg->workArea(), 10000);
    button(TitleBar::MinimizeButton)->click();
    backFromTaskbar();
    QVERIFY(pressKey("F10"));
    QTRY_VERIFY_WITH_TIMEOUT(
        !m_dlg->isMinimized() && m_dlg->isVisible() && !m_dlg->isMinimizedByButton(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), m_dlg->workArea(), 10000);
    QVERIFY(button(TitleBar::RestoreButton)->isVisible());

    // Without the button's mark F10 simply hides.
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isActiveWindow(), 10000);
    QVERIFY(pressKey("F10"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isVisible(), 10000);
}

void TestMainWindow::restoreFromTaskbarRefits()
{
    openWindow();
    const QRect before = m_dlg->workArea();
    button(TitleBar::MinimizeButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(iconic(), 10000);

    // The work area shrinks while the window is minimised (a panel appears).
    auto panel = std::make_unique<TrayHost>();
    QVERIFY(panel->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::primaryScreen()->availableGeometry() != before,
                             20000);
    const QRect after = QGuiApplication::primaryScreen()->availableGeometry();

    // The taskbar's restore: the window comes back and fits the new work area.
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QString::number(m_dlg->winId())}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isMinimized(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), after, 10000);

    panel.reset();
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::primaryScreen()->availableGeometry(), before, 20000);
}

void TestMainWindow::gameChildMessages()
{
    openWindow();
    m_childLog.clear();
    // Nothing goes anywhere before a game window registers.
    button(TitleBar::RefreshButton)->click();
    QVERIFY(m_childLog.isEmpty());

    QCOMPARE(m_dlg->attachGameWindow(11), qintptr(0));
    QCOMPARE(m_dlg->attachGameWindow(22), qintptr(0)); // a later registration replaces
    QCOMPARE(m_dlg->gameChild(), Platform::WindowId(22));

    // One message per change of presentation, however many layout steps it takes.
    button(TitleBar::RestoreButton)->click(); // restore
    QCOMPARE(m_childLog, QStringList{QStringLiteral("resize 22 0")});
    m_childLog.clear();
    button(TitleBar::MaximizeButton)->click(); // maximise
    QCOMPARE(m_childLog, QStringList{QStringLiteral("resize 22 0")});
    m_childLog.clear();
    // In full screen the game window ends up over the whole client area, and back below the
    // strip after it.
    // Sizes the window system reports late keep it there: once the X server has the window at
    // its place, F5 through the X server comes after every report of it, and the refresh it
    // makes ends the messages to look at.
    const auto settledAt = [&](const QRect& place) {
        const QString id = QString::number(m_dlg->winId());
        if (!QTest::qWaitFor([&] { return queryWindow(id).geometry == place; }, 10000))
            return false;
        m_childLog.removeAll(QStringLiteral("refresh 22"));
        return pressKey("F5") &&
               QTest::qWaitFor([&] { return m_childLog.contains(QStringLiteral("refresh 22")); },
                               10000);
    };
    button(TitleBar::FullScreenButton)->click();
    QCOMPARE(m_childLog.last(), QStringLiteral("resize 22 1"));
    QVERIFY(settledAt(QGuiApplication::primaryScreen()->geometry()));
    QCOMPARE(m_childLog.mid(m_childLog.size() - 2),
             QStringList({QStringLiteral("resize 22 1"), QStringLiteral("refresh 22")}));
    m_childLog.clear();
    m_dlg->leaveFullScreen();
    QCOMPARE(m_childLog.last(), QStringLiteral("resize 22 0"));
    QVERIFY(settledAt(m_dlg->workArea()));
    QCOMPARE(m_childLog.mid(m_childLog.size() - 2),
             QStringList({QStringLiteral("resize 22 0"), QStringLiteral("refresh 22")}));
    m_childLog.clear();
    button(TitleBar::RefreshButton)->click();
    QCOMPARE(m_childLog, QStringList{QStringLiteral("refresh 22")});
    m_childLog.clear();
    m_dlg->onHotKey(HotKey::Refresh);
    QCOMPARE(m_childLog, QStringList{QStringLiteral("refresh 22")});
    QVERIFY(!m_childLog.contains(QStringLiteral("resize 11 0")));

    // A game window that does not answer is told once and then forgotten.
    m_childAnswers = false;
    m_childLog.clear();
    button(TitleBar::RestoreButton)->click();
    QCOMPARE(m_childLog, QStringList{QStringLiteral("resize 22 0")});
    QTRY_COMPARE(m_dlg->gameChild(), Platform::WindowId(0));
    button(TitleBar::MaximizeButton)->click();
    button(TitleBar::RefreshButton)->click();
    QCOMPARE(m_childLog, QStringList{QStringLiteral("resize 22 0")});
}

void TestMainWindow::changeServer()
{
    openWindow();
    m_dlg->attachGameWindow(5);
    m_childLog.clear();

    answerNext(SkinMessageBox::Answer::Cancel);
    button(TitleBar::ServerButton)->click();
    QCOMPARE(lastQuestion().value(0), QStringLiteral("选服"));
    QCOMPARE(lastQuestion().value(1), QStringLiteral("是否退出当前区服，重新选择新区服？"));
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(m_freshStarts, 0);
    QVERIFY(m_childLog.isEmpty());

    bool hiddenBeforeStart = false;
    m_dlg->setFreshClientStarter([&] {
        hiddenBeforeStart = !m_dlg->isVisible() && m_childLog == QStringList{"close 5"};
        ++m_freshStarts;
    });
    QTimer::singleShot(0, m_dlg, [this] {
        answerNext(SkinMessageBox::Answer::Ok);
        button(TitleBar::ServerButton)->click();
    });
    QVERIFY(runUntilEnded());
    QCOMPARE(m_freshStarts, 1);
    QVERIFY(hiddenBeforeStart);
}

void TestMainWindow::stripPixels()
{
    openWindow();
    const QImage left = loadPicture(Pictures::TitleLeft);
    const QImage middle = loadPicture(Pictures::TitleMiddle);
    const QImage right = loadPicture(Pictures::TitleRight);
    QVERIFY(!left.isNull() && !middle.isNull() && !right.isNull());

    // Grabbed once the window at its size shows its strip: the middle tile's first pixel in
    // place, where the window's background was before the first paint.
    QScreen* screen = QGuiApplication::primaryScreen();
    QImage shot;
    const QPoint probe(left.width(), TitleBar::kHeight / 2);
    QTRY_VERIFY_WITH_TIMEOUT(
        (shot = screen->grabWindow(m_dlg->winId()).toImage().convertToFormat(QImage::Format_RGB32),
         shot.size() == m_dlg->size() &&
             (shot.pixel(probe) & 0xffffff) == (middle.pixel(0, probe.y()) & 0xffffff)),
        10000);
    if (const QString dir = qEnvironmentVariable("CORVALIN_SCREENSHOT_DIR"); !dir.isEmpty())
        shot.save(QDir(dir).filePath(QStringLiteral("mainwnd-maximised.png")));

    const int w = shot.width();
    auto expectAt = [&](int x, int y, const QImage& picture, int px, int py) {
        const QRgb want = picture.pixel(px, py);
        const QRgb got = shot.pixel(x, y);
        if (qAlpha(want) == 255 && (got & 0xffffff) != (want & 0xffffff)) {
            qWarning("pixel (%d, %d): %08x, picture gives %08x", x, y, got, want);
            return false;
        }
        return true;
    };
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < left.width(); ++x)
            QVERIFY(expectAt(x, y, left, x, y));
        // The middle tile repeats from the left piece's edge, up to where the buttons start.
        for (int x = left.width(); x < w - 530; ++x)
            QVERIFY(expectAt(x, y, middle, (x - left.width()) % middle.width(), y));
        // The right piece ends at the client's right edge; its left columns are uncovered.
        for (int x = w - right.width(); x < w - 86; ++x)
            QVERIFY(expectAt(x, y, right, x - (w - right.width()), y));
    }
    // Rows above and below the buttons show the right piece over its whole width.
    for (int y : {0, 1, 2, 29})
        for (int x = w - right.width(); x < w; ++x)
            QVERIFY(expectAt(x, y, right, x - (w - right.width()), y));

    // In full screen the strip is not painted: the page covers the top rows.
    button(TitleBar::FullScreenButton)->click();
    QCOMPARE(m_dlg->gameView()->geometry().top(), 0);
}

void TestMainWindow::keysNamed_data()
{
    QTest::addColumn<QByteArray>("settings"); // [Setting] lines; none: no settings file
    QTest::addColumn<QString>("bossKey");     // the names the window shows
    QTest::addColumn<QString>("fullScreenKey");

    QTest::newRow("defaults") << QByteArray() << u"F10"_s << u"F11"_s;
    QTest::newRow("moved") << QByteArray("screentoggle=F9\r\nfullscreen=Ctrl+F\r\n") << u"F9"_s
                           << u"Ctrl+F"_s;
    // A refused key is named as the default it fell back to; a name as the settings file spells
    // it freely, in Qt's own spelling; one too long for its plate, shortened there.
    QTest::newRow("refused, spelt freely, long")
        << QByteArray("screentoggle=Q\r\nfullscreen=ctrl+shift+f12\r\n") << u"F10"_s
        << u"Ctrl+Shift+F12"_s;
}

void TestMainWindow::keysNamed()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, bossKey);
    QFETCH(QString, fullScreenKey);
    const SettingsFile file(settings);
    openWindow();
    // Nothing lit: the pointer over the page.
    const QPoint page = globalOf(m_dlg->gameView(), m_dlg->gameView()->rect().center());
    QVERIFY(xdotool(
        {QStringLiteral("mousemove"), QString::number(page.x()), QString::number(page.y())}));

    // The tray's first item and the two tooltips name the keys.
    const auto* toggle = m_dlg->findChild<QAction*>(QStringLiteral("toggleWindowAction"));
    QVERIFY(toggle);
    QCOMPARE(toggle->text(), QStringLiteral("隐藏/显示(%1)").arg(bossKey));
    QCOMPARE(button(TitleBar::BossKeyButton)->tooltipText(),
             QStringLiteral("老板键（快捷键%1）").arg(bossKey));
    QCOMPARE(button(TitleBar::FullScreenButton)->tooltipText(),
             QStringLiteral("全屏/取消全屏（快捷键%1）").arg(fullScreenKey));

    // Each face on the screen: the committed picture where it names the key, else the face
    // routine's for the key.
    for (const auto& [id, key] : {std::pair{TitleBar::BossKeyButton, bossKey},
                                  std::pair{TitleBar::FullScreenButton, fullScreenKey}}) {
        PictureButton* b = button(id);
        const LabelFaces::Face& face = *LabelFaces::faceOf(TitleButtons::button(id).normal);
        const QImage committed = overTitleStrip(loadPicture(face.normal, 1), b->width());
        const bool asCommitted = key == QString::fromUtf16(face.key);
        const QImage expected =
            asCommitted ? committed
                        : overTitleStrip(LabelFaces::draw(face, key, false, 1), b->width());
        QImage shown;
        QTRY_VERIFY2_WITH_TIMEOUT(imageDifference(shown = onScreen(b), expected) <= 1,
                                  qPrintable(QStringLiteral("%1: %2")
                                                 .arg(b->objectName())
                                                 .arg(imageDifference(shown, expected))),
                                  10000);
        if (!asCommitted)
            QVERIFY(differingPixels(shown, committed, 24) > 20);
    }
}

void TestMainWindow::trayIcon()
{
    TrayHost tray;
    QVERIFY(tray.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::primaryScreen()->availableGeometry().height() < 1080,
                             20000);
    openWindow();
    QSystemTrayIcon* icon = m_dlg->trayIcon();
    QVERIFY(icon && icon->isVisible());
    QCOMPARE(icon->toolTip(), QStringLiteral("《Corvalin》微端"));
    QVERIFY(!icon->icon().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(icon->geometry().isValid(), 20000);
    const QPoint iconCentre = icon->geometry().center();

    auto openMenu = [&]() -> QMenu* {
        if (!xdotool({QStringLiteral("mousemove"), QString::number(iconCentre.x()),
                      QString::number(iconCentre.y()), QStringLiteral("click"),
                      QStringLiteral("3")}))
            return nullptr;
        QMenu* menu = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w->objectName() == QLatin1String("trayMenu") && w->isVisible())
                        menu = qobject_cast<QMenu*>(w);
                }
                return menu != nullptr;
            },
            10000);
        // Visible to the toolkit is not yet on the screen: a click before the server has mapped
        // the menu goes to the window below it.
        return shown && QTest::qWaitForWindowExposed(menu) ? menu : nullptr;
    };
    auto clickItem = [&](QMenu* menu, const QString& name) {
        for (QAction* action : menu->actions()) {
            if (action->objectName() == name) {
                const QPoint at = menu->mapToGlobal(menu->actionGeometry(action).center());
                return xdotool({QStringLiteral("mousemove"), QString::number(at.x()),
                                QString::number(at.y()), QStringLiteral("click"),
                                QStringLiteral("1")});
            }
        }
        return false;
    };

    // The menu opens with its left edge 130 pixels left of the pointer.
    QMenu* menu = openMenu();
    QVERIFY(menu);
    const QPoint pointer = pointerPosition();
    QCOMPARE(menu->geometry().left(), pointer.x() - 130);
    // The window's three items keep their order, exit last; the player's stand together above it,
    // between separators ("-" below), the two switches checkable.
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator()
                      ? QStringLiteral("-")
                      : action->text() + (action->isCheckable() ? u"[ ]"_s : u""_s));
    QCOMPARE(texts, QStringList({QStringLiteral("隐藏/显示(F10)"), QStringLiteral("清理缓存"),
                                 QStringLiteral("-"), QStringLiteral("静音[ ]"),
                                 QStringLiteral("截图"), QStringLiteral("开机启动[ ]"),
                                 QStringLiteral("-"), QStringLiteral("退出")}));

    // Its first item hides the window; a left click on the icon brings it back, in front.
    QVERIFY(clickItem(menu, QStringLiteral("toggleWindowAction")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isVisible(), 10000);
    QVERIFY(
        xdotool({QStringLiteral("mousemove"), QString::number(iconCentre.x()),
                 QString::number(iconCentre.y()), QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isActiveWindow(), 10000);

    // "退出", declined: nothing changes; accepted: the run ends and the icon goes.
    menu = openMenu();
    QVERIFY(menu);
    answerNext(SkinMessageBox::Answer::Cancel);
    QVERIFY(clickItem(menu, QStringLiteral("exitAction")));
    QTRY_COMPARE_WITH_TIMEOUT(lastQuestion().value(0), QStringLiteral("关闭提示"), 10000);
    QVERIFY(m_dlg->isVisible());
    QVERIFY(icon->isVisible());

    // Opened inside the run: starting the run may close a menu that is already open.
    answerNext(SkinMessageBox::Answer::Ok);
    bool clicked = false;
    QTimer::singleShot(0, m_dlg, [&] {
        QMenu* last = openMenu();
        clicked = last && clickItem(last, QStringLiteral("exitAction"));
        if (!clicked)
            QCoreApplication::exit(-1);
    });
    QVERIFY(runUntilEnded());
    QVERIFY(clicked);
    QVERIFY(!icon->isVisible());
    QVERIFY(!m_dlg->isTrayIconAdded());
}

void TestMainWindow::savedZoomFromTheStart()
{
    // The game page reports its scale when its script starts and whenever it changes: with a
    // zoom kept for the game's site, it never reports the page's own size first, neither when the
    // window opens nor on a reload.
    const QUrl game(m_gameUrl);
    QVERIFY(QDir().mkpath(QFileInfo(settingsFilePath()).path()));
    PageZoom::save(game, 1.25);
    QCOMPARE(PageZoom::saved(game), 1.25);
    const auto reports = [this](int percent) {
        return m_portal.requestCount(QStringLiteral("/play/zoom/%1").arg(percent));
    };
    const qint64 at100 = reports(100);
    qint64 at110 = reports(110);
    qint64 at125 = reports(125);
    openWindow();
    QTRY_VERIFY_WITH_TIMEOUT(reports(125) > at125, 20000);
    QCOMPARE(m_dlg->gameView()->page()->zoomFactor(), 1.25);
    // A later report, after everything the start may have sent.
    m_dlg->zoomOut();
    QTRY_VERIFY_WITH_TIMEOUT(reports(110) > at110, 20000);
    QCOMPARE(reports(100), at100);

    at110 = reports(110);
    m_dlg->refreshGame();
    QTRY_VERIFY_WITH_TIMEOUT(reports(110) > at110, 30000);
    at125 = reports(125);
    m_dlg->zoomIn();
    QTRY_VERIFY_WITH_TIMEOUT(reports(125) > at125, 20000);
    QCOMPARE(reports(100), at100);

    m_dlg->resetZoom();
    QTRY_VERIFY_WITH_TIMEOUT(reports(100) > at100, 20000);
    QCOMPARE(PageZoom::saved(game), 1.0);
}

void TestMainWindow::keysAreTheGames()
{
    openWindow();
    // Nothing on the strip takes the keyboard: the game view has it from the first show.
    for (const TitleBar::Control id : kTitleButtonIds)
        QCOMPARE(button(id)->focusPolicy(), Qt::NoFocus);
    QVERIFY(gameHasFocus());
    // Space and Enter are the game's, after a click on a title button too: no question.
    QVERIFY(pressKey("space"));
    QTest::mouseClick(button(TitleBar::RestoreButton), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->width(), MainWindow::kRestoredWidth, 10000);
    QVERIFY(pressKey("Return"));
    QTRY_COMPARE_WITH_TIMEOUT(pageKeys(),
                              QStringList({QStringLiteral(" "), QStringLiteral("Enter")}), 10000);
    QVERIFY(gameHasFocus());
    QVERIFY(m_questions.isEmpty());

    // Wherever the focus went, the game view takes it back when the window is shown again and
    // when it is activated again.
    button(TitleBar::CloseButton)->setFocus();
    m_dlg->toggleVisibility();
    QVERIFY(!m_dlg->isVisible());
    m_dlg->toggleVisibility();
    QVERIFY(m_dlg->isVisible());
    QVERIFY(gameHasFocus());
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other, 10000));
    button(TitleBar::CloseButton)->setFocus();
    m_dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg, 10000));
    QVERIFY(gameHasFocus());
    QVERIFY(pressKey("space"));
    QTRY_COMPARE_WITH_TIMEOUT(pageKeys().size(), 3, 10000);
    QCOMPARE(pageKeys().last(), QStringLiteral(" "));
    QVERIFY(m_questions.isEmpty());
}

void TestMainWindow::pageFullScreen()
{
    openWindow(m_trialGroundUrl);
    ClientPage* page = m_dlg->gameView()->page();
    // Keys before the page's first picture are the engine's to drop: it shows first.
    QTRY_VERIFY_WITH_TIMEOUT(
        channelDifference(
            screenPart(m_dlg, QRect(m_dlg->width() - 10, m_dlg->height() - 10, 1, 1)).pixel(0, 0),
            kPageBackground) < 8,
        30000);
    const auto pageFullScreenElement = [&] {
        return runScript(page, QStringLiteral("document.fullscreenElement !== null")).toBool();
    };
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect work = m_dlg->workArea();
    m_dlg->attachGameWindow(22);
    m_childLog.clear();

    // The page's key F asks: the window covers the screen, and a game window hears of it once,
    // at the end.
    QVERIFY(pressKey("f"));
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isPageFullScreen(), 10000);
    QVERIFY(m_dlg->isFullScreen());
    QCOMPARE(m_childLog, QStringList{QStringLiteral("resize 22 1")});
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), screen, 10000);
    QVERIFY(visibleTitleButtons(false));
    QCOMPARE(m_dlg->gameView()->geometry(), QRect(QPoint(0, 0), screen.size()));
    QVERIFY(pageFullScreenElement());
    // Escape ends it, the page hears nothing of the key.
    m_childLog.clear();
    recordPageKeys();
    QVERIFY(pressKey("Escape"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isFullScreen(), 10000);
    QVERIFY(!m_dlg->isPageFullScreen());
    QCOMPARE(m_childLog, QStringList{QStringLiteral("resize 22 0")});
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), work, 10000);
    QVERIFY(visibleTitleButtons(true));
    QVERIFY(!pageFullScreenElement());
    QVERIFY(pressKey("Return"));
    QTRY_COMPARE_WITH_TIMEOUT(pageKeys(), QStringList{QStringLiteral("Enter")}, 10000);

    // From the restored window, F11 ends it and brings back the restored window.
    button(TitleBar::RestoreButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->width(), MainWindow::kRestoredWidth, 10000);
    const QRect restored = m_dlg->geometry();
    QVERIFY(pressKey("f"));
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isPageFullScreen(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), screen, 10000);
    m_childLog.clear();
    QVERIFY(pressKey("F11"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isFullScreen(), 10000);
    QVERIFY(!m_dlg->isPageFullScreen());
    QTRY_VERIFY_WITH_TIMEOUT(!pageFullScreenElement(), 10000);
    QCOMPARE(m_childLog, QStringList{QStringLiteral("resize 22 0")});
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), restored, 10000);
    QVERIFY(!m_dlg->isMaximizedPresentation());

    // Inside F11's full screen the window stays as it is throughout: no message at all, until
    // F11 itself ends it, maximised as always.
    QVERIFY(pressKey("F11"));
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), screen, 10000);
    m_childLog.clear();
    QVERIFY(pressKey("f"));
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isPageFullScreen(), 10000);
    QVERIFY(pressKey("Escape"));
    QTRY_VERIFY_WITH_TIMEOUT(!pageFullScreenElement(), 10000);
    QVERIFY(!m_dlg->isPageFullScreen());
    QVERIFY(m_dlg->isFullScreen());
    QVERIFY(pressKey("F11"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isFullScreen(), 10000);
    QCOMPARE(m_childLog, QStringList{QStringLiteral("resize 22 0")});
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->geometry(), work, 10000);
}

CORVALIN_BROWSER_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
