// The game-window role as a host sees it: the real client started with "-frameWnd=" inside a
// frame window of this test, which speaks the frame's side of the protocol itself.
#include "gamewnddriver.h"
#include "launcherdriver.h"
#include "mainwnd/gamechildlink.h"
#include "mainwnd/sessionshare.h"
#include "support/processwait.h"
#include "support/replywait.h"
#include "support/testhome.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>
#include <QWidget>

#include <memory>

using Platform::WindowId;
using Platform::WindowMessages;
using Status = WindowMessages::Status;

namespace {

// The page reports every keydown as a request to /key/ plus the key's DOM name, so the server's
// request counts show which keys reached the page.
const QByteArray kGamePage =
    "<html><body style='margin:0;background:#234'><p>game</p><script>"
    "document.addEventListener('keydown',function(e){fetch('/key/'+e.key);});"
    "</script></body></html>";

} // namespace

// Qt Test runs init() and cleanup() around each test, and around each row of a test that has a
// _data slot. A frame and its list of registrations therefore last for one row, while the server,
// its request counts and the home folder are shared by the whole run. For that reason the tests
// compare page loads with a count taken beforehand, not with a fixed number.
class TestGameWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registersInsideTheFrameBelowTheStrip();
    void followsResize_data();
    void followsResize();
    void refreshReloadsThePage();
    void enterAndEscapeReachThePage();
    void closeEndsTheProcess();
    void frameGoneEndsTheProcess();
    void frameThatCannotServe_data();
    void frameThatCannotServe();
    void notTheGameWindowRole_data();
    void notTheGameWindowRole();
    void addressWithSpacesIsTakenWhole();
    void sessionThatDoesNotCome_data();
    void sessionThatDoesNotCome();
    void frameGoneWhileTheSessionIsAwaited();

private:
    // Starts a child in the frame and waits for its registration; its window, or 0.
    WindowId startChild(GameChild& child, const QString& address);
    WindowId frameId() const { return WindowId(m_frame->winId()); }
    xcb_connection_t* x() const { return m_messages->connection(); }

    TestHome m_home;
    FixtureServer m_server;
    // Obtained from WindowMessages::application() in initTestCase() and not deleted here.
    WindowMessages* m_messages = nullptr;
    // Null once a test has taken the frame away; frameId() must not be called then, because it
    // dereferences this pointer.
    std::unique_ptr<QWidget> m_frame;
    // The first parameter of each AttachMessage the frame has received, in order of arrival.
    QList<WindowId> m_attached;
};

void TestGameWindow::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_server.setPage(QStringLiteral("/game"), kGamePage);
    m_messages = WindowMessages::application();
    QVERIFY(m_messages && m_messages->isValid());
}

// The frame is 900 by 600, the size from which the tests derive the geometry they expect. It has
// to be exposed and have its handler before a child starts, or a registration could go unrecorded.
void TestGameWindow::init()
{
    m_attached.clear();
    m_frame = std::make_unique<QWidget>();
    m_frame->setWindowTitle(QStringLiteral("test frame"));
    m_frame->setGeometry(100, 80, 900, 600);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    // Every message is answered with 0, but only AttachMessage is recorded.
    QVERIFY(m_messages->setHandler(frameId(), [this](quint32 number, quint32 param1, quint32) {
        if (number == AttachMessage)
            m_attached << param1;
        return 0;
    }));
}

void TestGameWindow::cleanup()
{
    // Tests that destroy the frame themselves have already removed the handler and leave a null
    // pointer, so this step is skipped for them. Otherwise the handler goes first, while the
    // widget can still supply its window id.
    if (m_frame)
        m_messages->removeHandler(frameId());
    m_frame.reset();
}

// The wait ends on a registration or on the end of the process, so a child that fails at start-up
// returns 0 at once instead of using up the 60 seconds. The caller owns the child and can read its
// error output afterwards.
WindowId TestGameWindow::startChild(GameChild& child, const QString& address)
{
    const int before = int(m_attached.size());
    // The number is filled in first and the address last, so a percent sign followed by digits
    // inside the address is not taken for a place marker.
    if (!child.start(QStringLiteral("-frameWnd=%1 -gameurl=%2").arg(frameId()).arg(address)))
        return 0;
    if (!QTest::qWaitFor([&] { return m_attached.size() > before || !child.running(); }, 60000))
        return 0;
    // The registration decides the result, not whether the process is still running.
    return m_attached.size() > before ? m_attached.last() : 0;
}

void TestGameWindow::registersInsideTheFrameBelowTheStrip()
{
    GameChild child(clientEnvironment(m_home.path(), m_server.baseUrl()));
    const int loads = m_server.count(QStringLiteral("/game"));
    const WindowId window = startChild(child, m_server.baseUrl() + QStringLiteral("/game"));
    QVERIFY2(window != 0, qPrintable(child.standardError()));

    // Registered once, with its own window, which by then is the frame's child.
    QCOMPARE(m_attached.size(), 1);
    // Compared without waiting: the child must already have been placed in the frame when it
    // registers. Its geometry, mapping and page load may follow later, so those are polled.
    QCOMPARE(Platform::parentWindow(x(), window), frameId());
    QCOMPARE(childWindowsOf(x(), frameId(), child.pid()), QList<WindowId>{window});
    // The strip takes the top 30 of the frame's 600 pixels, which leaves a height of 570.
    QTRY_COMPARE_WITH_TIMEOUT(geometryInParent(x(), window), QRect(0, 30, 900, 570), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(Platform::isWindowMapped(x(), window), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.count(QStringLiteral("/game")), loads + 1, 30000);
}

// With full set to 1 the window takes the frame's whole client area; with 0 it starts 30 pixels
// down, so a 1000 by 700 frame leaves it 1000 by 670.
void TestGameWindow::followsResize_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<quint32>("full");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("whole client area") << QSize(900, 600) << 1u << QRect(0, 0, 900, 600);
    QTest::newRow("below the strip, frame grown")
        << QSize(1000, 700) << 0u << QRect(0, 30, 1000, 670);
    QTest::newRow("whole client area, frame shrunk")
        << QSize(640, 480) << 1u << QRect(0, 0, 640, 480);
}

void TestGameWindow::followsResize()
{
    QFETCH(QSize, frameSize);
    QFETCH(quint32, full);
    QFETCH(QRect, expected);
    GameChild child(clientEnvironment(m_home.path(), m_server.baseUrl()));
    const WindowId window = startChild(child, m_server.baseUrl() + QStringLiteral("/game"));
    QVERIFY2(window != 0, qPrintable(child.standardError()));

    m_frame->resize(frameSize);
    // The X server applies the resize asynchronously. Without this wait, the check that the game
    // window stayed put could run before the frame had changed at all.
    QTRY_COMPARE_WITH_TIMEOUT(Platform::windowSize(x(), frameId()),
                              std::make_optional(std::pair(frameSize.width(), frameSize.height())),
                              20000);
    // A frame that has not told it anything leaves it where it started.
    QCOMPARE(geometryInParent(x(), window).topLeft(), QPoint(0, 30));

    // Sent: by the time the answer is back, the window has its place.
    const ReplyOutcome answer = waitForReply(m_messages->send(window, ResizeMessage, full, 0));
    QCOMPARE(answer.status, Status::Answered);
    QCOMPARE(answer.result, 0);
    QCOMPARE(geometryInParent(x(), window), expected);
    QVERIFY(child.running());
}

void TestGameWindow::refreshReloadsThePage()
{
    GameChild child(clientEnvironment(m_home.path(), m_server.baseUrl()));
    const int first = m_server.count(QStringLiteral("/game"));
    const WindowId window = startChild(child, m_server.baseUrl() + QStringLiteral("/game"));
    QVERIFY2(window != 0, qPrintable(child.standardError()));
    // The first load must be in before the count is taken again; otherwise it could pass for the
    // reload that the message is meant to cause.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.count(QStringLiteral("/game")) > first, 30000);
    const int loads = m_server.count(QStringLiteral("/game"));

    // Posted, so there is no answer to wait for; the additional page request is the evidence that
    // the message took effect.
    QVERIFY(m_messages->post(window, RefreshMessage, 0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.count(QStringLiteral("/game")), loads + 1, 30000);
}

void TestGameWindow::enterAndEscapeReachThePage()
{
    GameChild child(clientEnvironment(m_home.path(), m_server.baseUrl()));
    const int first = m_server.count(QStringLiteral("/game"));
    const WindowId window = startChild(child, m_server.baseUrl() + QStringLiteral("/game"));
    QVERIFY2(window != 0, qPrintable(child.standardError()));
    QTRY_VERIFY_WITH_TIMEOUT(m_server.count(QStringLiteral("/game")) > first, 30000);

    // The player clicks into the game and types.
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        QString::number(frameId())});
    const QString target = QString::number(window);
    // Clicks into the page before each key so that it has the focus, then allows 10 seconds for
    // the key's request. A count above zero is enough because no other test here types keys.
    const auto typed = [&](const QString& key, const QString& path) {
        clickAt(target, QPoint(200, 200));
        runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
        return QTest::qWaitFor([&] { return m_server.count(path) > 0; }, 10000);
    };
    // Repeats the click and the key until one "a" arrives, which proves that the page takes keys.
    // Return and Escape are then tried once each.
    QVERIFY(QTest::qWaitFor([&] { return typed(QStringLiteral("a"), QStringLiteral("/key/a")); },
                            60000));
    // xdotool calls the key Return, while the page reports it under its DOM name, Enter.
    QVERIFY(typed(QStringLiteral("Return"), QStringLiteral("/key/Enter")));
    QVERIFY(typed(QStringLiteral("Escape"), QStringLiteral("/key/Escape")));

    // Neither closed the game window.
    QCOMPARE(waitForReply(m_messages->send(window, ResizeMessage, 0, 0)).status, Status::Answered);
    QVERIFY(Platform::isWindowMapped(x(), window));
    QVERIFY(child.running());
}

void TestGameWindow::closeEndsTheProcess()
{
    GameChild child(clientEnvironment(m_home.path(), m_server.baseUrl()));
    const WindowId window = startChild(child, m_server.baseUrl() + QStringLiteral("/game"));
    QVERIFY2(window != 0, qPrintable(child.standardError()));

    QCOMPARE(waitForReply(m_messages->send(window, CloseMessage, 0, 0)).status, Status::Answered);
    QVERIFY(hasEnded(child.process(), 30000));
    QVERIFY2(child.endedWithStatusZero(), qPrintable(child.report()));
    // Closed by the message, not by the frame's watch: the frame is still there.
    QVERIFY(Platform::isWindow(x(), frameId()));
}

void TestGameWindow::frameGoneEndsTheProcess()
{
    GameChild child(clientEnvironment(m_home.path(), m_server.baseUrl()));
    const int first = m_server.count(QStringLiteral("/game"));
    const WindowId window = startChild(child, m_server.baseUrl() + QStringLiteral("/game"));
    QVERIFY2(window != 0, qPrintable(child.standardError()));
    // Waits for the page so that the frame disappears under a running game window, not during its
    // start-up.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.count(QStringLiteral("/game")) > first, 30000);

    // Must come before the reset, since frameId() reads the widget; cleanup() then finds a null
    // frame and does nothing more.
    m_messages->removeHandler(frameId());
    m_frame.reset();
    QVERIFY(hasEnded(child.process(), 30000));
    QVERIFY2(child.endedWithStatusZero(), qPrintable(child.report()));
}

void TestGameWindow::frameThatCannotServe_data()
{
    QTest::addColumn<QString>("frame");
    // "gone" is only a marker; the test replaces it with a real id, which is not known until run
    // time.
    QTest::newRow("no such window") << QStringLiteral("gone");
    QTest::newRow("negative number") << QStringLiteral("-7");
    // Larger than 4294967295, the highest value that 32 bits can hold.
    QTest::newRow("beyond window ids") << QStringLiteral("99999999999");
}

void TestGameWindow::frameThatCannotServe()
{
    QFETCH(QString, frame);
    if (frame == QLatin1String("gone")) {
        // Creating and destroying a window yields a well-formed id that no longer names one. The
        // wait makes sure the X server has carried out the destruction before the child is given
        // the id.
        const WindowId gone = m_messages->createWindow();
        m_messages->destroyWindow(gone);
        QTRY_VERIFY(!Platform::isWindow(x(), gone));
        frame = QString::number(gone);
    }
    GameChild child(clientEnvironment(m_home.path(), m_server.baseUrl()));
    const int loads = m_server.count(QStringLiteral("/game"));
    QVERIFY(child.start(
        QStringLiteral("-frameWnd=%1 -gameurl=%2/game").arg(frame, m_server.baseUrl())));
    QVERIFY(hasEnded(child.process(), 30000));
    // A normal exit with a non-zero code tells a deliberate refusal from a crash.
    QCOMPARE(child.process().exitStatus(), QProcess::NormalExit);
    QVERIFY(child.process().exitCode() != 0);
    QVERIFY2(child.standardError().contains(QStringLiteral("cannot serve")),
             qPrintable(child.standardError()));
    QCOMPARE(m_server.count(QStringLiteral("/game")), loads);
}

// {url} and {frame} are filled in by the test, because the server address and the window id exist
// only at run time.
void TestGameWindow::notTheGameWindowRole_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::newRow("window 0") << QStringLiteral("-frameWnd=0 -gameurl={url}/game");
    QTest::newRow("no space after the number") << QStringLiteral("-frameWnd={frame}");
    // The trailing space matters: the row above ends right after its number and gives a normal
    // start, while here the number counts and only the address before it is not used.
    QTest::newRow("address before the number")
        << QStringLiteral("-gameurl={url}/game -frameWnd={frame} ");
}

void TestGameWindow::notTheGameWindowRole()
{
    QFETCH(QString, commandLine);
    commandLine.replace(QStringLiteral("{url}"), m_server.baseUrl())
        .replace(QStringLiteral("{frame}"), QString::number(frameId()));
    GameChild child(clientEnvironment(m_home.path(), m_server.baseUrl()));
    const int loads = m_server.count(QStringLiteral("/game"));
    QVERIFY(child.start(commandLine));
    // Only the last row begins with -gameurl=, and it alone expects a registration, so it returns
    // before the launcher checks.
    if (commandLine.startsWith(QLatin1String("-gameurl="))) {
        // Window number given, no address after it: a game window with an empty page.
        QVERIFY2(QTest::qWaitFor([&] { return m_attached.size() == 1; }, 60000),
                 qPrintable(child.report()));
        QCOMPARE(m_server.count(QStringLiteral("/game")), loads);
        return;
    }
    // A normal start: the launcher comes up, and nothing registers with the frame.
    QTRY_VERIFY_WITH_TIMEOUT(
        !windowsWithRole(x(), child.pid(), QByteArrayLiteral("corvalin-launcher")).isEmpty(),
        60000);
    // Checked once the launcher's window exists, when the process has already shown which role it
    // took.
    QVERIFY(m_attached.isEmpty());
    QVERIFY(childWindowsOf(x(), frameId(), child.pid()).isEmpty());
}

void TestGameWindow::addressWithSpacesIsTakenWhole()
{
    GameChild child(clientEnvironment(m_home.path(), m_server.baseUrl()));
    const WindowId window =
        startChild(child, m_server.baseUrl() + QStringLiteral("/game?name=a b -c"));
    QVERIFY2(window != 0, qPrintable(child.standardError()));
    // The address runs to the end of the command line: "a b -c" arrives as "a%20b%20-c", so
    // neither the spaces nor the text that looks like a switch cuts it short.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.targets().contains(QStringLiteral("/game?name=a%20b%20-c")),
                             30000);
}

void TestGameWindow::sessionThatDoesNotCome_data()
{
    QTest::addColumn<QString>("frameSide");
    // Where a frame of ours would serve the session, something takes the request and then...
    QTest::newRow("never answers") << QStringLiteral("silent");
    QTest::newRow("hangs up") << QStringLiteral("hangs up");
    QTest::newRow("announces an answer too large to take") << QStringLiteral("too large");
}

void TestGameWindow::sessionThatDoesNotCome()
{
    QFETCH(QString, frameSide);
    QLocalServer session;
    // The server name is derived from the frame's id, and listening starts before the child does,
    // so that the child finds something to ask.
    QVERIFY(session.listen(SessionShare::serverName(frameId())));
    QByteArray request;
    connect(&session, &QLocalServer::newConnection, this, [&] {
        QLocalSocket* socket = session.nextPendingConnection();
        // The socket pointer is captured by value because the outer lambda's local variable is
        // gone by the time data arrives; the other captures refer to the test's own variables.
        connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
            request += socket->readAll();
            if (frameSide == QLatin1String("hangs up"))
                socket->abort();
            else if (frameSide == QLatin1String("too large"))
                socket->write(QByteArray("\x7f\xff\xff\xff{", 5));
        });
    });

    // The game window asks, and then loads its page without the session all the same.
    GameChild child(clientEnvironment(m_home.path(), m_server.baseUrl()));
    const int loads = m_server.count(QStringLiteral("/game"));
    const QString address = m_server.baseUrl() + QStringLiteral("/game");
    const WindowId window = startChild(child, address);
    QVERIFY2(window != 0, qPrintable(child.report()));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.count(QStringLiteral("/game")), loads + 1, 30000);
    // The request names the page address for which the session is wanted.
    QVERIFY2(request.contains(address.toUtf8()), request.constData());
    QCOMPARE(Platform::parentWindow(x(), window), frameId());
    QVERIFY2(child.running(), qPrintable(child.report()));
}

void TestGameWindow::frameGoneWhileTheSessionIsAwaited()
{
    // Something takes the request where a frame of ours would serve the session and keeps silent;
    // the frame goes away meanwhile.
    QLocalServer session;
    QVERIFY(session.listen(SessionShare::serverName(frameId())));
    QByteArray request;
    connect(&session, &QLocalServer::newConnection, this, [&] {
        QLocalSocket* socket = session.nextPendingConnection();
        connect(socket, &QLocalSocket::readyRead, socket,
                [&, socket] { request += socket->readAll(); });
    });
    GameChild child(clientEnvironment(m_home.path(), m_server.baseUrl()));
    const int loads = m_server.count(QStringLiteral("/game"));
    // Started directly and not through startChild(), which would wait for a registration that must
    // not come here.
    QVERIFY(child.start(
        QStringLiteral("-frameWnd=%1 -gameurl=%2/game").arg(frameId()).arg(m_server.baseUrl())));
    // A request that has arrived shows that the child has reached the stage of waiting for the
    // session, which is when the frame has to disappear.
    QTRY_VERIFY_WITH_TIMEOUT(!request.isEmpty(), 30000);
    QVERIFY2(child.running(), qPrintable(child.report()));
    m_messages->removeHandler(frameId());
    m_frame.reset();

    // Once the wait is over, the game window ends as it does when its frame goes: no page, no
    // registration.
    QVERIFY(hasEnded(child.process(), 30000));
    QVERIFY2(child.endedWithStatusZero(), qPrintable(child.report()));
    QVERIFY(m_attached.isEmpty());
    QCOMPARE(m_server.count(QStringLiteral("/game")), loads);
}

QTEST_MAIN(TestGameWindow)
#include "tst_gamewnd.moc"
