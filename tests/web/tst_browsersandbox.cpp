// The browser engine's sandbox on the shipped binary, run as players run it: as an ordinary user.
// Run as root (as the tests usually are), the test starts the client as nobody, in a home of that
// user's; run as an ordinary user, as itself. The client's renderers must run confined from the
// login page to the game page, and the client must leave as the player leaves it.
#include "browsersandbox.h"
#include "browsertest.h"
#include "launcherdriver.h"
#include "mainwndtest.h"
#include "namedcontrols.h"
#include "playerlogin.h"
#include "support/portalprocess.h"
#include "support/processwait.h"
#include "support/testhome.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

#define VERIFY_ALIVE(client)                                                                       \
    QVERIFY2((client).running(),                                                                   \
             qPrintable(QStringLiteral("the client ended: ") + (client).standardError()))

// Waits until every renderer of the client runs confined; on timeout, says what was not.
#define VERIFY_CONFINED(pid)                                                                       \
    do {                                                                                           \
        QStringList faults;                                                                        \
        QTRY_VERIFY2_WITH_TIMEOUT((faults = sandboxFaults(pid)).isEmpty(),                         \
                                  qPrintable(faults.join(u'\n')), 20000);                          \
    } while (false)

class TestBrowserSandbox final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void renderersRunConfinedForAPlayer();

private:
    PortalProcess m_portal;
    PortalLayout m_layout;
};

void TestBrowserSandbox::initTestCase()
{
    QVERIFY(m_portal.start());
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    m_layout = *layout;
}

void TestBrowserSandbox::renderersRunConfinedForAPlayer()
{
    const bool root = ::geteuid() == 0;
    const uint uid = root ? kPlayerUid : ::getuid();
    const uint gid = root ? kPlayerGid : ::getgid();
    if (const QString refused = namespacesRefused(uid, gid); !refused.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the browser engine cannot sandbox its renderers here: "
                                        "user %1 gets no user namespace (%2). A chrooted process "
                                        "never gets one, nor does any where the kernel keeps "
                                        "them from unprivileged users")
                             .arg(uid)
                             .arg(refused)));

    ClientRun client(m_portal.baseUrl());
    if (root)
        client.setUser(uid, gid);
    QVERIFY(client.start());
    const qint64 pid = client.process().processId();
    // setpriv switches, then runs the client in its place.
    QTRY_COMPARE_WITH_TIMEOUT(statusField(pid, "Uid"), QStringLiteral("%1 %1 %1 %1").arg(uid),
                              20000);

    // The login page shows in the launcher's panel, from a confined renderer.
    QVERIFY2(client.waitForWindows(), qPrintable(client.standardError()));
    VERIFY_ALIVE(client);
    QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 30000);
    VERIFY_ALIVE(client);
    VERIFY_CONFINED(pid);
    VERIFY_ALIVE(client);

    // Through the login to the main window: the game page's script runs, confined as well.
    const QString started = QStringLiteral("/play/started");
    const qint64 runs = m_portal.requestCount(started);
    const QString main = playThrough(client, m_portal, m_layout);
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    VERIFY_ALIVE(client);
    QTRY_VERIFY_WITH_TIMEOUT(m_portal.requestCount(started) > runs, 30000);
    VERIFY_ALIVE(client);
    VERIFY_CONFINED(pid);
    VERIFY_ALIVE(client);
    QVERIFY2(!client.standardError().contains(QStringLiteral("sandbox is turned off")),
             qPrintable(client.standardError()));

    // The confirmed exit ends the client with status 0, and its engine processes with it.
    const QList<qint64> engine = descendantProcesses(pid).keys();
    QVERIFY(!engine.isEmpty());
    sendCloseRequest(main.toULongLong());
    const QString box =
        waitForNamedWindow(pid, QStringLiteral("skinMessageBox"), QStringLiteral("关闭提示"));
    QVERIFY(!box.isEmpty());
    VERIFY_ALIVE(client);
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box,
                     QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY(hasEnded(client.process(), 30000));
    QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process().exitCode(), 0);
    const auto engineLeft = [&] {
        QList<qint64> left;
        for (const qint64 process : engine) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(process));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("QtWebEngine"))
                left << process;
        }
        return left;
    };
    QTRY_COMPARE_WITH_TIMEOUT(engineLeft(), QList<qint64>(), 20000);
}

CORVALIN_BROWSER_TEST_MAIN(TestBrowserSandbox)
#include "tst_browsersandbox.moc"
