// Two real clients: one logged in against the demo portal whose main window is the frame, and
// game-window processes started inside it with its window id.
#include "browsertest.h"
#include "gamewnddriver.h"
#include "launcherdriver.h"
#include "mainwnd/gamechildlink.h"
#include "mainwnd/sessionshare.h"
#include "mainwndtest.h"
#include "namedcontrols.h"
#include "playerlogin.h"
#include "support/portalprocess.h"
#include "support/processwait.h"
#include "support/replywait.h"
#include "support/testhome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <QTest>

#include <csignal>

using Platform::WindowId;
using Platform::WindowMessages;

namespace {

const QString kChildPage = QStringLiteral("/play/help");
// The exit question, by the box's object name and its title.
const QString kQuestion = QStringLiteral("skinMessageBox");
const QString kExitTitle = QStringLiteral("关闭提示");

} // namespace

class TestGameWindowRun final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void childInTheMainWindow();
    void killedFrameEndsTheChild();
    void childStartedAtOnceHasTheSession();
    void childAfterARestartHasTheRememberedLogin();

private:
    // Logs in through the launcher's page as a player and picks server 1; the main window's id.
    WindowId playThrough(ClientRun& client);
    // Starts a game window inside `frame`; its window once it is there, or 0.
    WindowId startChild(GameChild& child, WindowId frame);
    // F11 with the pointer on the frame's strip, where no game window lies.
    void pressF11(WindowId frame);
    // The close button, then Return on the question: true once the client ended with status 0.
    bool exitConfirmed(ClientRun& client, WindowId frame);
    xcb_connection_t* x() const { return m_messages->connection(); }

    PortalProcess m_portal;
    WindowMessages* m_messages = nullptr;
    PortalLayout m_layout;
};

void TestGameWindowRun::initTestCase()
{
    m_messages = WindowMessages::application();
    QVERIFY(m_messages && m_messages->isValid());
    QVERIFY(m_portal.start());
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    m_layout = *layout;
}

WindowId TestGameWindowRun::playThrough(ClientRun& client)
{
    return ::playThrough(client, m_portal, m_layout).toUInt();
}

WindowId TestGameWindowRun::startChild(GameChild& child, WindowId frame)
{
    if (!child.start(
            QStringLiteral("-frameWnd=%1 -gameurl=%2").arg(frame).arg(m_portal.url(kChildPage))))
        return 0;
    QList<WindowId> windows;
    const bool ended = QTest::qWaitFor(
        [&] {
            windows = childWindowsOf(x(), frame, child.pid());
            return !windows.isEmpty() || !child.running();
        },
        60000);
    return ended && !windows.isEmpty() ? windows.first() : 0;
}

void TestGameWindowRun::pressF11(WindowId frame)
{
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(frame),
             QStringLiteral("5"), QStringLiteral("5")});
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(frame)});
    pressKey(QStringLiteral("F11"));
}

bool TestGameWindowRun::exitConfirmed(ClientRun& client, WindowId frame)
{
    if (!clickControl(QString::number(frame), QStringLiteral("closeButton")))
        return false;
    QString box;
    const qint64 pid = client.process().processId();
    if (!QTest::qWaitFor(
            [&] { return !(box = namedWindowsOf(pid, kQuestion, kExitTitle).value(0)).isEmpty(); },
            20000))
        return false;
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        box, QStringLiteral("key"), QStringLiteral("Return")});
    return client.process().waitForFinished(30000) &&
           client.process().exitStatus() == QProcess::NormalExit &&
           client.process().exitCode() == 0;
}

void TestGameWindowRun::childInTheMainWindow()
{
    // A panel, so that the work area and the screen differ.
    TrayHost tray;
    QVERIFY(tray.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::primaryScreen()->availableGeometry().height() < 1080,
                             20000);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ClientRun client(m_portal.baseUrl());
    QVERIFY(client.start());
    const WindowId frame = playThrough(client);
    QVERIFY2(frame != 0, qPrintable(client.standardError()));
    const QString frameText = QString::number(frame);
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(frameText).geometry, work, 20000);
    const QProcessEnvironment env = clientEnvironment(client.homePath(), m_portal.baseUrl());
    const QRect belowStrip(0, 30, work.width(), work.height() - 30);
    const QRect whole(QPoint(0, 0), screen.size());

    // The game window lies below the strip, over the frame's own view.
    GameChild first(env);
    const qint64 served = m_portal.requestCount(kChildPage);
    const WindowId a = startChild(first, frame);
    QVERIFY2(a != 0, qPrintable(first.report()));
    QTRY_COMPARE_WITH_TIMEOUT(geometryInParent(x(), a), belowStrip, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(kChildPage), served + 1, 30000);

    // F11: over the whole screen with the frame, and back.
    pressF11(frame);
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(frameText).geometry, screen, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(geometryInParent(x(), a), whole, 20000);
    pressF11(frame);
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(frameText).geometry, work, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(geometryInParent(x(), a), belowStrip, 20000);

    // The refresh button reloads the child's page too.
    QVERIFY(clickControl(frameText, QStringLiteral("refreshButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(kChildPage), served + 2, 30000);

    // A window that is not the frame's child cannot register: it never hears from the frame.
    QStringList impostorHeard;
    const WindowId impostor = m_messages->createWindow();
    m_messages->setHandler(impostor, [&](quint32 number, quint32 param1, quint32) {
        impostorHeard << QStringLiteral("%1 %2").arg(number).arg(param1);
        return 0;
    });
    QCOMPARE(waitForReply(m_messages->send(frame, AttachMessage, impostor, 0)).status,
             WindowMessages::Status::Answered);
    pressF11(frame);
    QTRY_COMPARE_WITH_TIMEOUT(geometryInParent(x(), a), whole, 20000);
    pressF11(frame);
    QTRY_COMPARE_WITH_TIMEOUT(geometryInParent(x(), a), belowStrip, 20000);
    QVERIFY2(impostorHeard.isEmpty(), qPrintable(impostorHeard.join(u',')));
    m_messages->destroyWindow(impostor);

    // A second registration replaces the first: only the second window follows the frame.
    GameChild second(env);
    const WindowId b = startChild(second, frame);
    QVERIFY2(b != 0, qPrintable(second.report()));
    QTRY_COMPARE_WITH_TIMEOUT(geometryInParent(x(), b), belowStrip, 20000);
    pressF11(frame);
    QTRY_COMPARE_WITH_TIMEOUT(geometryInParent(x(), b), whole, 20000);
    QCOMPARE(geometryInParent(x(), a), belowStrip);
    pressF11(frame);
    QTRY_COMPARE_WITH_TIMEOUT(geometryInParent(x(), b), belowStrip, 20000);

    // Killing the registered child leaves the frame working.
    second.process().kill();
    QVERIFY(hasEnded(second.process(), 10000));
    pressF11(frame);
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(frameText).geometry, screen, 20000);
    pressF11(frame);
    QTRY_COMPARE_WITH_TIMEOUT(queryWindow(frameText).geometry, work, 20000);
    const qint64 framePages = m_portal.requestCount(QStringLiteral("/play"));
    QVERIFY(clickControl(frameText, QStringLiteral("refreshButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.requestCount(QStringLiteral("/play")), framePages + 1,
                              30000);
    QVERIFY(client.running());

    // A confirmed exit closes the registered child before the frame goes.
    GameChild third(env);
    const WindowId c = startChild(third, frame);
    QVERIFY2(c != 0, qPrintable(third.report()));
    QTRY_COMPARE_WITH_TIMEOUT(geometryInParent(x(), c), belowStrip, 20000);
    WindowEvents events(frame);
    const qint64 pid = client.process().processId();
    QVERIFY(clickControl(frameText, QStringLiteral("closeButton")));
    QString box;
    QTRY_VERIFY_WITH_TIMEOUT(!(box = namedWindowsOf(pid, kQuestion, kExitTitle).value(0)).isEmpty(),
                             20000);
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        box, QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY(hasEnded(client.process(), 30000));
    QCOMPARE(client.process().exitCode(), 0);
    QVERIFY(hasEnded(third.process(), 30000));
    QVERIFY2(third.endedWithStatusZero(), qPrintable(third.report()));
    const QStringList seen = events.events();
    const auto childGone = seen.indexOf(QStringLiteral("unmap %1").arg(c));
    const auto frameGone = seen.indexOf(QStringLiteral("unmap %1").arg(frame));
    QVERIFY2(childGone >= 0 && frameGone > childGone, qPrintable(seen.join(u',')));

    // The first child, no longer registered, follows its frame when the frame is gone.
    QVERIFY(hasEnded(first.process(), 30000));
    QVERIFY2(first.endedWithStatusZero(), qPrintable(first.report()));
}

void TestGameWindowRun::killedFrameEndsTheChild()
{
    ClientRun client(m_portal.baseUrl());
    QVERIFY(client.start());
    const WindowId frame = playThrough(client);
    QVERIFY2(frame != 0, qPrintable(client.standardError()));
    GameChild child(clientEnvironment(client.homePath(), m_portal.baseUrl()));
    const WindowId window = startChild(child, frame);
    QVERIFY2(window != 0, qPrintable(child.report()));

    ::kill(pid_t(client.process().processId()), SIGKILL);
    QVERIFY(hasEnded(client.process(), 10000));
    QVERIFY(hasEnded(child.process(), 30000));
    QVERIFY2(child.endedWithStatusZero(), qPrintable(child.report()));
}

void TestGameWindowRun::childStartedAtOnceHasTheSession()
{
    const QString started = QStringLiteral("/play/started");
    const QString resume = QStringLiteral("/play/resume");
    const qint64 startedBefore = m_portal.requestCount(started);
    ClientRun client(m_portal.baseUrl());
    QVERIFY(client.start());
    const WindowId frame = playThrough(client);
    QVERIFY2(frame != 0, qPrintable(client.standardError()));
    const QString frameText = QString::number(frame);
    QTRY_VERIFY_WITH_TIMEOUT(m_portal.requestCount(started) > startedBefore, 60000);
    QVERIFY(client.running());

    // A plain program of the same user that asks the main window for the session gets nothing;
    // the game window below still gets it.
    QCOMPARE(bytesAnsweredToAPlainProgram(SessionShare::serverName(Platform::WindowId(frame)),
                                          m_portal.url(resume)),
             0);
    QVERIFY(client.running());

    // The refresh button: a fresh showing of the game page writes a fresh mark to the
    // local save, then reports that its script runs. A game window starts at that moment, long
    // before the engine writes the login's cookie to disk.
    const qint64 loads = m_portal.requestCount(started);
    QVERIFY(clickControl(frameText, QStringLiteral("refreshButton")));
    QVERIFY(QTest::qWaitFor([&] { return m_portal.requestCount(started) > loads; }, 30000));
    QElapsedTimer sinceLoad;
    sinceLoad.start();
    const QJsonObject before = m_portal.stats();
    GameChild child(clientEnvironment(client.homePath(), m_portal.baseUrl()));
    QVERIFY(child.start(
        QStringLiteral("-frameWnd=%1 -gameurl=%2").arg(frame).arg(m_portal.url(resume))));
    QVERIFY2(sinceLoad.elapsed() < 1000, qPrintable(QString::number(sinceLoad.elapsed())));
    const QString visit = before.value(QStringLiteral("visit")).toString();
    QVERIFY(!visit.isEmpty());
    QVERIFY(client.running());

    // Its one request to the page that needs the session is served, and that page finds the
    // mark in its local save.
    const auto resumed = [&] {
        return m_portal.stats().value(QStringLiteral("resumed")).toArray();
    };
    const qsizetype reports = before.value(QStringLiteral("resumed")).toArray().size();
    QTRY_COMPARE_WITH_TIMEOUT(resumed().size(), reports + 1, 60000);
    const QJsonObject after = m_portal.stats();
    QCOMPARE(after.value(QStringLiteral("paths")).toObject().value(resume).toInteger(),
             before.value(QStringLiteral("paths")).toObject().value(resume).toInteger() + 1);
    QCOMPARE(after.value(QStringLiteral("denied")).toInteger(),
             before.value(QStringLiteral("denied")).toInteger());
    QCOMPARE(resumed().last().toString(), visit);
    QTRY_VERIFY_WITH_TIMEOUT(!childWindowsOf(x(), frame, child.pid()).isEmpty(), 20000);
    QVERIFY2(child.running(), qPrintable(child.report()));
    QVERIFY(client.running());

    // A confirmed exit ends both.
    QVERIFY(clickControl(frameText, QStringLiteral("closeButton")));
    QString box;
    const qint64 pid = client.process().processId();
    QTRY_VERIFY_WITH_TIMEOUT(!(box = namedWindowsOf(pid, kQuestion, kExitTitle).value(0)).isEmpty(),
                             20000);
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        box, QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY(hasEnded(client.process(), 30000));
    QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process().exitCode(), 0);
    QVERIFY(hasEnded(child.process(), 30000));
    QVERIFY2(child.endedWithStatusZero(), qPrintable(child.report()));
}

void TestGameWindowRun::childAfterARestartHasTheRememberedLogin()
{
    const QString started = QStringLiteral("/play/started");
    const QString login = QStringLiteral("/pc/login.phtml");

    // The first run: a typed login, the game, a confirmed exit. The engine keeps the login's
    // cookie on disk.
    ClientRun client(m_portal.baseUrl());
    QVERIFY(client.start());
    const qint64 startedBefore = m_portal.requestCount(started);
    WindowId frame = playThrough(client);
    QVERIFY2(frame != 0, qPrintable(client.standardError()));
    QTRY_VERIFY_WITH_TIMEOUT(m_portal.requestCount(started) > startedBefore, 60000);
    const QString playAddress = m_portal.stats().value(QStringLiteral("lastPlay")).toString();
    QVERIFY(playAddress.startsWith(QStringLiteral("/play?")));
    QVERIFY(exitConfirmed(client, frame));

    // The second run in the same home logs in with the remembered login: the launcher shows the
    // server list, nothing is typed.
    const auto served = [](const QJsonObject& stats, const QString& path) {
        return stats.value(QStringLiteral("paths")).toObject().value(path).toInteger();
    };
    const QJsonObject before = m_portal.stats();
    QVERIFY(client.start());
    frame = WindowId(playAgain(client, m_portal, m_layout).toUInt());
    QVERIFY2(frame != 0, qPrintable(client.standardError()));
    QCOMPARE(m_portal.requestCount(login), served(before, login));
    QVERIFY(client.running());

    // A game window on a play address of this session, started as soon as the main window is
    // there: it shows the game. The frame's game page and the game window's each report once
    // that their script runs, which the portal answers only with the session; a page without it
    // is refused.
    GameChild child(clientEnvironment(client.homePath(), m_portal.baseUrl()));
    QVERIFY(child.start(
        QStringLiteral("-frameWnd=%1 -gameurl=%2").arg(frame).arg(m_portal.url(playAddress))));
    const bool bothReported = QTest::qWaitFor(
        [&] {
            return served(m_portal.stats(), started) >= served(before, started) + 2 ||
                   !child.running();
        },
        60000);
    QVERIFY2(child.running(), qPrintable(child.report()));
    const QJsonObject after = m_portal.stats();
    QVERIFY2(bothReported, qPrintable(QStringLiteral("reports %1, refused %2; %3")
                                          .arg(served(after, started) - served(before, started))
                                          .arg(after.value(QStringLiteral("denied")).toInteger() -
                                               before.value(QStringLiteral("denied")).toInteger())
                                          .arg(child.report())));
    QCOMPARE(served(after, started), served(before, started) + 2);
    QCOMPARE(after.value(QStringLiteral("denied")).toInteger(),
             before.value(QStringLiteral("denied")).toInteger());
    QTRY_VERIFY_WITH_TIMEOUT(!childWindowsOf(x(), frame, child.pid()).isEmpty(), 20000);
    QVERIFY2(child.running(), qPrintable(child.report()));
    QVERIFY(client.running());

    // A confirmed exit ends both.
    QVERIFY(exitConfirmed(client, frame));
    QVERIFY(hasEnded(child.process(), 30000));
    QVERIFY2(child.endedWithStatusZero(), qPrintable(child.report()));
}

CORVALIN_BROWSER_TEST_MAIN(TestGameWindowRun)
#include "tst_gamewndrun.moc"
