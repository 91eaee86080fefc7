// The game page's dialogs on the real client started as a player starts it, on the demo portal's
// trial ground: alert, confirm, prompt and the question before the page is left (F5 after the page
// asked for it) come in the client's skinned box, titled with the client's title and never with
// the page's address, are answered with keys, and the page hears the answer; an open box keeps
// the boss key and the tray working.
#include "browsertest.h"
#include "launcherdriver.h"
#include "mainwnd/pagedialogbox.h"
#include "mainwnd/titlebar.h"
#include "mainwndtest.h"
#include "namedcontrols.h"
#include "playerlogin.h"
#include "res/strings.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "traydriver.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

namespace {

#define VERIFY_ALIVE(player)                                                                       \
    QVERIFY2((player).client.running(),                                                            \
             qPrintable(QStringLiteral("the client ended: ") + (player).client.standardError()))

const QString kBoxRole = QLatin1String(PageDialogBox::kObjectName);

QString activeWindow()
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
}

// The titles of every top-level window of `pid`, shown or not.
QStringList titlesOf(qint64 pid)
{
    QStringList titles;
    const QString ids =
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid),
                 QStringLiteral("--name"), QStringLiteral("")});
    for (const QString& id : ids.split(u'\n', Qt::SkipEmptyParts))
        titles
            << runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed();
    return titles;
}

} // namespace

class TestPageDialogsRun final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void dialogsInTheSkinnedBox();
    void bossKeyAndTrayWhileAsked();

private:
    struct Player
    {
        explicit Player(const QString& portalUrl)
            : client(portalUrl)
        {}
        ClientRun client;
        QString main;
        qint64 pid = 0;
    };

    bool play(Player& player);
    qint64 reported(const QString& what) const
    {
        return m_portal.requestCount(QStringLiteral("/play/report/arcade/") + what);
    }
    // Presses `key` in the page and waits for the page's box: its id once it holds the keyboard,
    // empty when none came.
    QString ask(Player& player, const QString& key);
    // Every title of the client's windows is one of the client's own: none shows the page's
    // address or its play code.
    void verifyTitlesHideTheAddress(const Player& player);

    PortalProcess m_portal;
    PortalLayout m_layout;
    std::unique_ptr<TrayHost> m_tray;
};

void TestPageDialogsRun::initTestCase()
{
    QVERIFY(m_portal.start());
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    m_layout = *layout;
    m_tray = std::make_unique<TrayHost>();
    QVERIFY(m_tray->isRunning());
    const QScreen* screen = QGuiApplication::primaryScreen();
    QTRY_VERIFY_WITH_TIMEOUT(screen->availableGeometry().height() < screen->geometry().height(),
                             20000);
}

void TestPageDialogsRun::cleanupTestCase()
{
    m_tray.reset();
}

bool TestPageDialogsRun::play(Player& player)
{
    const qint64 before = trialGroundLayoutReports(m_portal);
    if (!player.client.start())
        return false;
    player.main = playTrialGround(player.client, m_portal, m_layout);
    player.pid = player.client.process().processId();
    return !player.main.isEmpty() &&
           clickIntoTrialGround(m_portal, player.main, QPoint(0, TitleBar::kHeight), before);
}

QString TestPageDialogsRun::ask(Player& player, const QString& key)
{
    pressKey(key);
    QString box;
    if (!QTest::qWaitFor(
            [&] {
                return !(box = namedWindowsOf(player.pid, kBoxRole, Texts::pageDialogTitle())
                                   .value(0))
                            .isEmpty();
            },
            20000))
        return {};
    // The box takes the keyboard when it shows; a key is sent once it has it.
    if (!QTest::qWaitFor([&] { return activeWindow() == box; }, 20000))
        return {};
    return box;
}

void TestPageDialogsRun::verifyTitlesHideTheAddress(const Player& player)
{
    const QStringList titles = titlesOf(player.pid);
    QVERIFY(!titles.isEmpty());
    for (const QString& title : titles) {
        QVERIFY2(!title.contains(QStringLiteral("play_gamecode")) &&
                     !title.contains(QStringLiteral("127.0.0.1")) &&
                     !title.contains(QStringLiteral("http")),
                 qPrintable(title));
    }
}

void TestPageDialogsRun::dialogsInTheSkinnedBox()
{
    Player player(m_portal.baseUrl());
    QVERIFY2(play(player), qPrintable(player.client.standardError()));
    VERIFY_ALIVE(player);

    // The alert: OK alone; Escape closes it as OK does, Return too.
    for (const QString& answer : {QStringLiteral("Escape"), QStringLiteral("Return")}) {
        const qint64 answered = reported(QStringLiteral("alert/answered"));
        const QString box = ask(player, QStringLiteral("a"));
        QVERIFY(!box.isEmpty());
        verifyTitlesHideTheAddress(player);
        QCOMPARE(reported(QStringLiteral("alert/answered")), answered);
        pressKey(answer);
        QTRY_COMPARE_WITH_TIMEOUT(reported(QStringLiteral("alert/answered")), answered + 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!viewable(box), 20000);
        VERIFY_ALIVE(player);
    }

    // The confirm: Return is OK, Escape Cancel.
    for (const auto& [key, outcome] :
         {std::pair{QStringLiteral("Return"), QStringLiteral("ok")},
          std::pair{QStringLiteral("Escape"), QStringLiteral("cancel")}}) {
        const qint64 before = reported(QStringLiteral("confirm/") + outcome);
        QVERIFY(!ask(player, QStringLiteral("o")).isEmpty());
        verifyTitlesHideTheAddress(player);
        pressKey(key);
        QTRY_COMPARE_WITH_TIMEOUT(reported(QStringLiteral("confirm/") + outcome), before + 1,
                                  20000);
        VERIFY_ALIVE(player);
    }

    // The prompt: the page's default is kept with Return, replaced by what the player types (it
    // starts selected), and Escape cancels.
    const qint64 kept = reported(QStringLiteral("prompt/ok/金翼"));
    QVERIFY(!ask(player, QStringLiteral("p")).isEmpty());
    pressKey(QStringLiteral("Return"));
    QTRY_COMPARE_WITH_TIMEOUT(reported(QStringLiteral("prompt/ok/金翼")), kept + 1, 20000);
    VERIFY_ALIVE(player);
    const qint64 typed = reported(QStringLiteral("prompt/ok/Knight7"));
    QVERIFY(!ask(player, QStringLiteral("p")).isEmpty());
    runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                        QStringLiteral("60"), QStringLiteral("Knight7")});
    pressKey(QStringLiteral("Return"));
    QTRY_COMPARE_WITH_TIMEOUT(reported(QStringLiteral("prompt/ok/Knight7")), typed + 1, 20000);
    VERIFY_ALIVE(player);
    const qint64 cancelled = reported(QStringLiteral("prompt/cancel"));
    QVERIFY(!ask(player, QStringLiteral("p")).isEmpty());
    pressKey(QStringLiteral("Escape"));
    QTRY_COMPARE_WITH_TIMEOUT(reported(QStringLiteral("prompt/cancel")), cancelled + 1, 20000);
    VERIFY_ALIVE(player);

    // Leaving: once the page asks for it, F5 asks first. Escape stays on the page; Return leaves,
    // and the page loads again, once.
    const qint64 guarded = reported(QStringLiteral("guard/on"));
    pressKey(QStringLiteral("g"));
    QTRY_COMPARE_WITH_TIMEOUT(reported(QStringLiteral("guard/on")), guarded + 1, 20000);
    const qint64 loads = trialGroundLayoutReports(m_portal);
    QString box = ask(player, QStringLiteral("F5"));
    QVERIFY(!box.isEmpty());
    verifyTitlesHideTheAddress(player);
    pressKey(QStringLiteral("Escape"));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(box), 20000);
    VERIFY_ALIVE(player);
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), player.main}));
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), player.main, 20000);
    box = ask(player, QStringLiteral("F5"));
    QVERIFY(!box.isEmpty());
    pressKey(QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(trialGroundLayoutReports(m_portal) > loads, 30000);
    QCOMPARE(trialGroundLayoutReports(m_portal), loads + 1);
    VERIFY_ALIVE(player);
}

void TestPageDialogsRun::bossKeyAndTrayWhileAsked()
{
    Player player(m_portal.baseUrl());
    QVERIFY2(play(player), qPrintable(player.client.standardError()));
    QString icon;
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = trayIconOf(player.pid)).isEmpty(), 20000);
    VERIFY_ALIVE(player);

    // F10 with the box holding the keyboard hides the game, and the box with it.
    QString box = ask(player, QStringLiteral("o"));
    QVERIFY(!box.isEmpty());
    pressKey(QStringLiteral("F10"));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(player.main), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(viewable(box) == false, 20000);
    VERIFY_ALIVE(player);

    // The tray icon brings both back; the question is still open and still answers.
    const QSize iconSize = queryWindow(icon).geometry.size();
    clickAt(icon, QPoint(iconSize.width() / 2, iconSize.height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(player.main), 20000);
    QVERIFY(!(box = waitForNamedWindow(player.pid, kBoxRole)).isEmpty());
    VERIFY_ALIVE(player);

    // The tray's menu works while the box is up: its first item hides both again, a click on the
    // icon shows them.
    QVERIFY(clickTrayItem(player.pid, QStringLiteral("toggleWindowAction")));
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(player.main), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!viewable(box), 20000);
    clickAt(icon, QPoint(iconSize.width() / 2, iconSize.height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(viewable(player.main), 20000);
    QVERIFY(!(box = waitForNamedWindow(player.pid, kBoxRole)).isEmpty());
    const qint64 ok = reported(QStringLiteral("confirm/ok"));
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box}));
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), box, 20000);
    pressKey(QStringLiteral("Return"));
    QTRY_COMPARE_WITH_TIMEOUT(reported(QStringLiteral("confirm/ok")), ok + 1, 20000);
    VERIFY_ALIVE(player);
}

CORVALIN_BROWSER_TEST_MAIN(TestPageDialogsRun)
#include "tst_pagedialogsrun.moc"
