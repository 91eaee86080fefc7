// The player's whole flow with the client of the package installed in another root (a fresh
// Debian root that tools/check-release.sh makes): the demo portal runs here, the client there,
// started by its command name as a menu entry starts it, as an ordinary user (nobody), on this
// display and loopback (the script shares /tmp, and with it the X socket and the client's home).
// The root is entered with pivot_root (tools/enter-root.sh), where the user may have the user
// namespaces the browser engine's sandbox needs, which chroot would refuse. Login, main window,
// the sandbox on for the renderers, the boss key and back, and the confirmed exit.
//   corvalin-freshroot-check <root>
// Says each step on standard output; exit status 0 when every step passed.
#include "browsersandbox.h"
#include "browsertest.h"
#include "launcherdriver.h"
#include "namedcontrols.h"
#include "playerlogin.h"
#include "support/mainwndtest.h"
#include "support/portalprocess.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

bool step(bool passed, const QString& what)
{
    std::printf("%s: %s\n", passed ? "ok" : "FAILED", qPrintable(what));
    std::fflush(stdout);
    return passed;
}

QString rendererList(qint64 client)
{
    QList<qint64> renderers = rendererProcesses(client).values();
    std::sort(renderers.begin(), renderers.end());
    QStringList names;
    for (const qint64 renderer : renderers)
        names << QString::number(renderer);
    return names.join(u',');
}

} // namespace

int main(int argc, char** argv)
{
    // The driver's own browser (it measures the login page) keeps its profile in a temporary
    // home, and runs as the tests' do.
    TestHome home;
    prepareBrowserTest();
    QApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: corvalin-freshroot-check <root>\n");
        return 2;
    }
    const QString root = app.arguments().at(1);

    PortalProcess portal;
    const bool portalUp = portal.start();
    if (!step(portalUp, QStringLiteral("demo portal on %1").arg(portal.baseUrl())))
        return 1;
    const auto layout = measurePortalLayout(portal);
    if (!step(layout.has_value(), QStringLiteral("login page measured")))
        return 1;

    ClientRun client(portal.baseUrl());
    client.setCommand(QStringLiteral("corvalin"), {});
    client.setUser(kPlayerUid, kPlayerGid,
                   {QStringLiteral("sh"), sourcePath(QStringLiteral("tools/enter-root.sh")), root});
    if (!step(client.start(), QStringLiteral("corvalin started in %1").arg(root)))
        return 1;
    const QString player = QStringLiteral("%1 %1 %1 %1").arg(kPlayerUid);
    if (!step(
            QTest::qWaitFor(
                [&] { return statusField(client.process().processId(), "Uid") == player; }, 20000),
            QStringLiteral("the client runs as user %1").arg(kPlayerUid)))
        return 1;
    const QString main = playThrough(client, portal, *layout);
    const bool alive = client.running();
    if (!step(!main.isEmpty() && alive,
              QStringLiteral("launcher, typed login, server 1: main window %1").arg(main))) {
        std::printf("client standard error:\n%s\n", qPrintable(client.standardError()));
        return 1;
    }
    const XWindowState state = queryWindow(main);
    step(true, QStringLiteral("main window at %1,%2 %3x%4, state %5")
                   .arg(state.geometry.x())
                   .arg(state.geometry.y())
                   .arg(state.geometry.width())
                   .arg(state.geometry.height())
                   .arg(state.wmState));
    bool passed = step(QTest::qWaitFor([&] { return portal.requestCount("/play") > 0; }, 30000),
                       QStringLiteral("game page requested from the portal"));

    // The game page's script runs, and every renderer is confined.
    passed &= step(QTest::qWaitFor([&] { return portal.requestCount("/play/started") > 0; }, 30000),
                   QStringLiteral("game page's script runs"));
    QStringList faults;
    const qint64 pid = client.process().processId();
    passed &= step(QTest::qWaitFor([&] { return (faults = sandboxFaults(pid)).isEmpty(); }, 20000),
                   QStringLiteral("browser sandbox on: renderers %1 in seccomp filter mode, in "
                                  "user and pid namespaces of their own, no --no-sandbox")
                       .arg(rendererList(pid)));
    for (const QString& fault : faults)
        std::printf("  %s\n", qPrintable(fault));
    passed &= step(!client.standardError().contains(QStringLiteral("sandbox is turned off")),
                   QStringLiteral("no word of the sandbox off on standard error"));

    // The first start installed the client for the player, inside the root.
    const QString dataHome = client.homePath() + QStringLiteral("/.local/share");
    const QString installed = dataHome + QStringLiteral("/tervoxcorval/corval/corvalin");
    passed &= step(readBytes(installed) == readBytes(root + QStringLiteral("/usr/bin/corvalin")),
                   QStringLiteral("per-user copy %1").arg(installed));
    passed &=
        step(QFileInfo::exists(dataHome + QStringLiteral("/tervoxcorval/corval/res/client.png")),
             QStringLiteral("per-user icon"));
    passed &= step(
        QFileInfo::exists(
            dataHome + QStringLiteral("/applications/Tervox Games/Corvalin/《Corvalin》.desktop")),
        QStringLiteral("per-user menu entry"));
    passed &= step(client.running(), QStringLiteral("client still running"));
    if (!passed)
        return 1;

    // No tray on this display: F10 minimises, and the taskbar's activation brings it back.
    const auto wmStateIs = [&](const char* wanted) {
        return QTest::qWaitFor([&] { return queryWindow(main).wmState == QLatin1String(wanted); },
                               20000);
    };
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    pressKey(QStringLiteral("F10"));
    if (!step(wmStateIs("Iconic") && client.running(),
              QStringLiteral("F10: main window minimised")))
        return 1;
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    if (!step(wmStateIs("Normal") && queryWindow(main).geometry == state.geometry &&
                  client.running(),
              QStringLiteral("activated again: main window back over the work area")))
        return 1;

    // The window manager's close asks; the confirmed answer ends the client with status 0.
    sendCloseRequest(main.toULongLong());
    const QString box = waitForNamedWindow(
        client.process().processId(), QStringLiteral("skinMessageBox"), QStringLiteral("关闭提示"));
    if (!step(!box.isEmpty() && client.running(), QStringLiteral("close: the exit question")))
        return 1;
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box, QStringLiteral("key"),
             QStringLiteral("Return")});
    const bool ended = client.process().waitForFinished(30000);
    return step(ended && client.process().exitStatus() == QProcess::NormalExit &&
                    client.process().exitCode() == 0,
                QStringLiteral("exit confirmed: client ended with status %1")
                    .arg(ended ? client.process().exitCode() : -1))
               ? 0
               : 1;
}
