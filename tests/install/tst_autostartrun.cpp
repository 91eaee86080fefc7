#include "browsertest.h"
#include "desktopentry.h"
#include "launcherdriver.h"
#include "mainwndtest.h"
#include "namedcontrols.h"
#include "notificationservice.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "playerlogin.h"
#include "support/portalprocess.h"
#include "support/processwait.h"
#include "support/testfiles.h"
#include "support/testhome.h"
#include "traydriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The tray's 开机启动 on the real client, as a player uses it: the entry it writes, the client
// that entry starts at the next session, and the uninstallation that takes the entry away.

namespace {

#define VERIFY_ALIVE(client)                                                                       \
    QVERIFY2((client).running(),                                                                   \
             qPrintable(QStringLiteral("the client ended: ") + (client).standardError()))

// The question box titled exactly `title` of process `pid`, once it is on the screen; empty if
// none came.
QString windowTitled(qint64 pid, const QString& title)
{
    return waitForNamedWindow(pid, u"skinMessageBox"_s, title, 30000);
}

bool answerWithReturn(const QString& window)
{
    return xdotool({u"windowactivate"_s, u"--sync"_s, window, u"key"_s, u"Return"_s});
}

} // namespace

class TestAutostartRun final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void trayItemEntryAndUninstall();

private:
    PortalProcess m_portal;
    PortalLayout m_layout;
    std::unique_ptr<TrayHost> m_tray;
    std::unique_ptr<TestSessionBus> m_bus;
    std::unique_ptr<NotificationService> m_notices;
};

void TestAutostartRun::initTestCase()
{
    if (QStandardPaths::findExecutable(u"desktop-file-validate"_s).isEmpty())
        QFAIL("desktop-file-validate is missing (tools/setup-deps.sh installs it)");
    QVERIFY(m_portal.start());
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    m_layout = *layout;
    m_tray = std::make_unique<TrayHost>();
    QVERIFY(m_tray->isRunning());
    // The clients' notices go to a notification service of the test's own.
    m_bus = std::make_unique<TestSessionBus>();
    QVERIFY(!m_bus->address().isEmpty());
    m_notices = std::make_unique<NotificationService>(*m_bus);
    QVERIFY(m_notices->registered());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
}

void TestAutostartRun::cleanupTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    m_notices.reset();
    m_bus.reset();
    m_tray.reset();
}

void TestAutostartRun::trayItemEntryAndUninstall()
{
    ClientRun client(m_portal.baseUrl());
    const QString home = client.homePath();
    const QString autostartFolder = home + "/.config/autostart";
    const QString entry = autostartFolder + u"/《Corvalin》.desktop"_s;
    const QString installRoot = home + "/.local/share/tervoxcorval";
    const QString installed = installRoot + "/corval/corvalin";
    const QString settings = client.dataFolder() + "res//systemset.ini";
    const auto autostartSetting = [&] {
        return Platform::Profile::readString(settings, u"Setting"_s, u"autostart"_s, u"absent"_s);
    };
    const auto clickAutostart = [&] {
        return clickTrayItem(client.process().processId(), u"autostartAction"_s);
    };

    QVERIFY(client.start());
    QVERIFY2(!playThrough(client, m_portal, m_layout).isEmpty(),
             qPrintable(client.standardError()));
    VERIFY_ALIVE(client);
    // Nothing starts with the desktop until the player asks.
    QVERIFY(!QFileInfo::exists(autostartFolder));
    QVERIFY(autostartSetting() != u"1"_s);

    // On: an entry the desktop accepts, for the installed client.
    QVERIFY(clickAutostart());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entry), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(autostartSetting(), u"1"_s, 20000);
    QCOMPARE(validate(entry), QString());
    const std::optional<QStringList> argv = parseExec(entryValue(entry, u"Exec"_s));
    QVERIFY2(argv && !argv->isEmpty(), qPrintable(entryValue(entry, u"Exec"_s)));
    QCOMPARE(argv->first(), installed);
    QVERIFY(QFileInfo(installed).isFile());
    VERIFY_ALIVE(client);

    // Off: the entry goes.
    QVERIFY(clickAutostart());
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(entry), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(autostartSetting(), u"0"_s, 20000);
    VERIFY_ALIVE(client);

    // A file where the autostart folder belongs: a notice says so, nothing is written, and the
    // item stays off.
    QVERIFY(QDir().rmdir(autostartFolder));
    QVERIFY(writeBytes(autostartFolder, "not a folder"));
    const qsizetype noticesBefore = m_notices->notices().size();
    QVERIFY(clickAutostart());
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->notices().size() > noticesBefore, 20000);
    QCOMPARE(m_notices->notices().last().summary, u"《Corvalin》微端"_s);
    QCOMPARE(m_notices->notices().last().body, u"开机启动设置未能保存。"_s);
    QCOMPARE(readBytes(autostartFolder), QByteArray("not a folder"));
    QCOMPARE(autostartSetting(), u"0"_s);
    VERIFY_ALIVE(client);
    QVERIFY(QFile::remove(autostartFolder));

    // Another program's entry of the client's entry's name: it stays as it was, the item stays
    // off, and the notice names the file it left alone.
    QVERIFY(QDir().mkpath(autostartFolder));
    const QByteArray foreign =
        "[Desktop Entry]\nType=Application\nName=Other\nExec=other-program\n";
    QVERIFY(writeBytes(entry, foreign));
    const qsizetype beforeForeign = m_notices->notices().size();
    QVERIFY(clickAutostart());
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->notices().size() > beforeForeign, 20000);
    QCOMPARE(m_notices->notices().last().body,
             u"开机启动未能开启：其他程序的启动项 "_s + entry + u" 已占用此名称，未做改动。"_s);
    QCOMPARE(readBytes(entry), foreign);
    QCOMPARE(autostartSetting(), u"0"_s);
    VERIFY_ALIVE(client);
    QVERIFY(QFile::remove(entry));

    // On again: the click switches it on, so the failed one had left it off.
    QVERIFY(clickAutostart());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entry), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(autostartSetting(), u"1"_s, 20000);
    VERIFY_ALIVE(client);
    QVERIFY2(exitThroughTray(client), qPrintable(client.standardError()));

    // The next session, as the desktop starts it with the entry's command: the installed client
    // comes up, and its item is on, so a click switches it off.
    client.setCommand(argv->first(), argv->mid(1));
    QVERIFY(client.start());
    QVERIFY(Platform::runsExecutable(client.process().processId(), installed));
    QVERIFY2(!playAgain(client, m_portal, m_layout).isEmpty(), qPrintable(client.standardError()));
    VERIFY_ALIVE(client);
    QCOMPARE(autostartSetting(), u"1"_s);
    QVERIFY(clickAutostart());
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(entry), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(autostartSetting(), u"0"_s, 20000);
    VERIFY_ALIVE(client);
    QVERIFY(clickAutostart());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entry), 20000);
    VERIFY_ALIVE(client);
    QVERIFY2(exitThroughTray(client), qPrintable(client.standardError()));

    // Uninstalled as the menu's uninstall entry starts it, confirmed: the entry goes with the
    // installation.
    const QString uninstallEntry =
        home + u"/.local/share/applications/Tervox Games/Corvalin/卸载-《Corvalin》.desktop"_s;
    const std::optional<QStringList> uninstall = parseExec(entryValue(uninstallEntry, u"Exec"_s));
    QCOMPARE(uninstall, std::optional<QStringList>({installed, u"-u"_s}));
    QProcess request;
    request.setProcessEnvironment(clientEnvironment(home, m_portal.baseUrl()));
    request.start(uninstall->first(), uninstall->mid(1));
    QVERIFY(request.waitForStarted(30000));
    const QString box = windowTitled(request.processId(), u"卸载"_s);
    QVERIFY(!box.isEmpty());
    QVERIFY(answerWithReturn(box));
    QVERIFY(hasEnded(request, 60000));
    QCOMPARE(request.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(installRoot), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(entry), 60000);
    QVERIFY(QFileInfo(autostartFolder).isDir());
}

CORVALIN_BROWSER_TEST_MAIN(TestAutostartRun)
#include "tst_autostartrun.moc"
