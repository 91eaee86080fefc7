// The client's windows hold the maker's pages only, played on the shipped binary: the portal is
// a loopback server of the test's own on 127.0.0.1, a third party's site another on 127.0.0.2.
// Each case starts a client of its own, with its own home.
#include "browsertest.h"
#include "launcherdriver.h"
#include "playerlogin.h"
#include "support/processwait.h"
#include "support/testhome.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QHostAddress kThirdPartyAddress(QStringLiteral("127.0.0.2"));

// The programs a desktop opens addresses with, each recording that it was started.
class RecordingDesktopOpeners final
{
public:
    RecordingDesktopOpeners()
    {
        for (const char* name : {"xdg-open", "gio", "kde-open", "kde-open5", "gnome-open",
                                 "exo-open", "sensible-browser", "x-www-browser", "www-browser"}) {
            QFile script(m_dir.filePath(QString::fromLatin1(name)));
            if (!script.open(QIODevice::WriteOnly))
                continue;
            script.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n")
                             .arg(QString::fromLatin1(name), log())
                             .toUtf8());
            script.close();
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        m_path = qgetenv("PATH");
        qputenv("PATH", QByteArray(QFile::encodeName(m_dir.path()) + ':' + m_path));
    }
    ~RecordingDesktopOpeners() { qputenv("PATH", m_path); }

    QString calls() const
    {
        QFile file(log());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString log() const { return m_dir.filePath(QStringLiteral("calls.txt")); }

    QTemporaryDir m_dir;
    QByteArray m_path;
};

// Folders named QtWebEngine anywhere in `home` outside the client's profile folder.
QStringList engineFoldersOutsideTheProfile(const QString& home)
{
    QStringList found;
    const QString profile = home + QStringLiteral("/.local/share/tervox/corval/webengine/");
    QDirIterator it(home, {QStringLiteral("QtWebEngine*")}, QDir::Dirs | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.startsWith(profile))
            found << path;
    }
    return found;
}

// The game page: four links in a row, 200 x 100 pixels each, from the page's top-left corner,
// and the answers its permission requests got, each reported as a request for
// /perm/<name>/<answer>.
QByteArray gamePage(const QString& thirdParty)
{
    const QStringList lines = {
        QStringLiteral("<!doctype html><html><head><style>"),
        QStringLiteral("body { margin: 0; }"),
        QStringLiteral("a { position: absolute; top: 0; width: 200px; height: 100px; }"),
        QStringLiteral("</style></head><body>"),
        QStringLiteral("<a id=\"mail\" style=\"left:0\" href=\"mailto:gm@example.org\">mail</a>"),
        QStringLiteral("<a id=\"ssh\" style=\"left:200px\" href=\"ssh://example.org/\">ssh</a>"),
        QStringLiteral(
            "<a id=\"custom\" style=\"left:400px\" href=\"corvalin-chat:join/1\">chat</a>"),
        QStringLiteral("<a id=\"away\" style=\"left:600px\" href=\"%1/phish\">forum</a>")
            .arg(thirdParty),
        QStringLiteral("<a id=\"redirect\" style=\"left:800px\" href=\"/moved\">news</a>"),
        QStringLiteral("<script>"),
        QStringLiteral("function report(name, answer) {"),
        QStringLiteral("  new Image().src = '/perm/' + name + '/' + answer; }"),
        QStringLiteral("Notification.requestPermission().then("),
        QStringLiteral("  function (r) { report('notify', r); },"),
        QStringLiteral("  function (e) { report('notify', e.name); });"),
        QStringLiteral("navigator.geolocation.getCurrentPosition("),
        QStringLiteral("  function () { report('geo', 'granted'); },"),
        QStringLiteral("  function (e) { report('geo', 'error' + e.code); });"),
        QStringLiteral("navigator.mediaDevices.getUserMedia({ video: true }).then("),
        QStringLiteral("  function () { report('camera', 'granted'); },"),
        QStringLiteral("  function (e) { report('camera', e.name); });"),
        QStringLiteral("</script></body></html>"),
    };
    return lines.join(u'\n').toUtf8();
}

// The number of requests `server` got whose path starts with `prefix`.
int countStarting(const FixtureServer& server, const QString& prefix)
{
    int n = 0;
    for (const QString& target : server.targets())
        n += target.startsWith(prefix);
    return n;
}

} // namespace

class TestMakerPages final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void framesOfTheLoginPageHandNothingOff();
    void playAddressesOfOtherSitesAreRefused();
    void linksOfTheGamePage();

private:
    // Starts `client` and hands off from its login page (the portal's whole page is a link to
    // the game address); returns the main window, empty on failure.
    QString handOff(ClientRun& client);
    void clickInPage(const QString& main, QPoint at);

    FixtureServer m_portal;
    FixtureServer m_thirdParty{kThirdPartyAddress};
    // A portal whose login page leads to the third party's play address.
    FixtureServer m_leakyPortal;
};

void TestMakerPages::initTestCase()
{
    QVERIFY(m_portal.isListening());
    QVERIFY(m_thirdParty.isListening());
    const QString third = m_thirdParty.baseUrl();
    // The login page: a third party's frames that head for marked addresses, and a link over
    // the whole page to the game address.
    m_portal.setPage(
        QStringLiteral("/pc/index.phtml"),
        QStringLiteral("<!doctype html><html><body style=\"margin:0\">"
                       "<iframe src=\"%1/frame-data\" width=\"10\" height=\"10\"></iframe>"
                       "<iframe src=\"%1/frame-site\" width=\"10\" height=\"10\"></iframe>"
                       "<a id=\"go\" href=\"/play?play_gamecode=ok&amp;server=1\" "
                       "style=\"position:fixed;inset:0;display:block\">play</a></body></html>")
            .arg(third)
            .toUtf8());
    m_portal.setPage(QStringLiteral("/play"), gamePage(third));
    m_portal.setRedirect(QStringLiteral("/moved"), third + QStringLiteral("/landing"));
    m_thirdParty.setPage(
        QStringLiteral("/frame-data"),
        QStringLiteral("<script>location.href = 'data:text/html,<img src=\"%1/data-shown\">"
                       "play_gamecode';</script>")
            .arg(third)
            .toUtf8());
    m_thirdParty.setPage(QStringLiteral("/frame-site"),
                         QStringLiteral("<script>location.href = '%1/x?play_gamecode=evil';"
                                        "</script>")
                             .arg(third)
                             .toUtf8());
    // The leaky portal's login page: a third party's frame (top left) whose button takes the
    // whole window to the third party's play address, a link (top right) that the portal
    // redirects there, and the portal's own play link (below).
    QVERIFY(m_leakyPortal.isListening());
    m_leakyPortal.setPage(
        QStringLiteral("/pc/index.phtml"),
        QStringLiteral("<!doctype html><html><body style=\"margin:0\">"
                       "<iframe src=\"%1/frame-button\" style=\"position:absolute;left:0;top:0;"
                       "width:400px;height:200px;border:0\"></iframe>"
                       "<a href=\"/away\" style=\"position:absolute;left:500px;top:0;width:400px;"
                       "height:200px\">news</a>"
                       "<a href=\"/play?play_gamecode=ok&amp;server=1\" style=\"position:absolute;"
                       "left:0;top:300px;width:900px;height:200px\">play</a></body></html>")
            .arg(third)
            .toUtf8());
    m_leakyPortal.setRedirect(QStringLiteral("/away"),
                              third + QStringLiteral("/play?play_gamecode=redirected"));
    m_leakyPortal.setPage(QStringLiteral("/play"), "<html><body>the game</body></html>");
    m_thirdParty.setPage(
        QStringLiteral("/frame-button"),
        QStringLiteral("<!doctype html><html><body style=\"margin:0\"><button "
                       "style=\"position:fixed;inset:0\" onclick=\"top.location.href = "
                       "'%1/play?play_gamecode=framed';\">prize</button></body></html>")
            .arg(third)
            .toUtf8());
    m_thirdParty.setPage(QStringLiteral("/phish"), "<html><body>look-alike</body></html>");
    m_thirdParty.setPage(QStringLiteral("/landing"), "<html><body>landing</body></html>");
    m_thirdParty.setPage(QStringLiteral("/data-shown"), "");
}

QString TestMakerPages::handOff(ClientRun& client)
{
    if (!client.start() || !client.waitForWindows() ||
        !QTest::qWaitFor([&] { return client.pageShown(); }, 30000))
        return {};
    const QRect panel = queryWindow(client.panel()).geometry;
    clickAt(client.panel(), QPoint(panel.width() / 2, panel.height() / 2));
    QString main;
    (void)QTest::qWaitFor(
        [&] {
            return client.handedOver() &&
                   !(main = windowOf(client.process().processId(), QStringLiteral("Corvalin"),
                                     QStringLiteral("corvalin-main")))
                        .isEmpty();
        },
        30000);
    return main;
}

void TestMakerPages::clickInPage(const QString& main, QPoint at)
{
    // The page starts below the 30-pixel strip.
    clickAt(main, at + QPoint(0, 30));
}

void TestMakerPages::framesOfTheLoginPageHandNothingOff()
{
    qputenv("QT_LOGGING_RULES", "corvalin.debug=true");
    ClientRun client(m_portal.baseUrl());
    const int played = m_portal.count(QStringLiteral("/play"));
    const bool started = client.start();
    qunsetenv("QT_LOGGING_RULES");
    QVERIFY(started);
    QVERIFY(client.waitForWindows());

    // The frame's data page shows (in its frame), and the other frame's marked address is
    // refused, before anything else: neither is taken for the game address.
    QTRY_COMPARE_WITH_TIMEOUT(m_thirdParty.count(QStringLiteral("/data-shown")), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(client.standardError().contains(
                                 QStringLiteral("子框架的游戏地址未接受:%1/x?play_gamecode=evil")
                                     .arg(m_thirdParty.baseUrl())),
                             30000);
    QVERIFY(client.running());
    QVERIFY(!client.handedOver());
    QCOMPARE(m_thirdParty.count(QStringLiteral("/x")), 0);
    QCOMPARE(m_portal.count(QStringLiteral("/play")), played);
    QVERIFY(queryWindow(client.launcher()).exists);

    // The player's own way to the game still works from that launcher.
    QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 30000);
    const QRect panel = queryWindow(client.panel()).geometry;
    clickAt(client.panel(), QPoint(panel.width() / 2, panel.height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(client.handedOver(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.count(QStringLiteral("/play")), played + 1, 30000);
    QVERIFY(client.running());
    client.process().terminate();
    QVERIFY(hasEnded(client.process(), 30000));
}

void TestMakerPages::playAddressesOfOtherSitesAreRefused()
{
    qputenv("QT_LOGGING_RULES", "corvalin.debug=true");
    ClientRun client(m_leakyPortal.baseUrl());
    const bool started = client.start();
    qunsetenv("QT_LOGGING_RULES");
    QVERIFY(started);
    QVERIFY(client.waitForWindows());
    QTRY_VERIFY_WITH_TIMEOUT(client.pageShown(), 30000);
    const QString third = m_thirdParty.baseUrl();

    // The player's click in the third party's frame sends the whole window to the third party's
    // play address; a click the page could not take yet is clicked again.
    const QString framed =
        QStringLiteral("站外的游戏地址未接受:%1/play?play_gamecode=framed").arg(third);
    for (int attempt = 0; attempt < 5 && !client.standardError().contains(framed); ++attempt) {
        clickAt(client.panel(), kPanelPage.topLeft() + QPoint(200, 100));
        (void)QTest::qWaitFor([&] { return client.standardError().contains(framed); }, 5000);
    }
    QVERIFY2(client.standardError().contains(framed), qPrintable(client.standardError()));
    QVERIFY(client.running());
    QVERIFY(!client.handedOver());

    // The portal's link that it redirects to the third party's play address.
    const QString redirected =
        QStringLiteral("站外的游戏地址未接受:%1/play?play_gamecode=redirected").arg(third);
    clickAt(client.panel(), kPanelPage.topLeft() + QPoint(700, 100));
    QTRY_VERIFY_WITH_TIMEOUT(client.standardError().contains(redirected), 30000);
    QVERIFY(client.running());
    QCOMPARE(m_leakyPortal.count(QStringLiteral("/away")), 1);
    QCOMPARE(m_thirdParty.count(QStringLiteral("/play")), 0);
    QVERIFY(!client.handedOver());
    QVERIFY(queryWindow(client.launcher()).exists);

    // The launcher stayed on its page: the portal's own play link hands off.
    clickAt(client.panel(), kPanelPage.topLeft() + QPoint(450, 400));
    QTRY_VERIFY_WITH_TIMEOUT(client.handedOver(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_leakyPortal.count(QStringLiteral("/play")), 1, 30000);
    QCOMPARE(m_thirdParty.count(QStringLiteral("/play")), 0);
    QVERIFY(client.running());
    client.process().terminate();
    QVERIFY(hasEnded(client.process(), 30000));
}

void TestMakerPages::linksOfTheGamePage()
{
    RecordingOpener opener;
    RecordingDesktopOpeners desktop;
    qputenv("QT_LOGGING_RULES", "corvalin.debug=true");
    ClientRun client(m_portal.baseUrl());
    const int played = m_portal.count(QStringLiteral("/play"));
    // An earlier client's game page may have reported its answers too.
    const int granted = countStarting(m_portal, QStringLiteral("/perm/notify/granted"));
    const QString main = handOff(client);
    qunsetenv("QT_LOGGING_RULES");
    QVERIFY2(!main.isEmpty(), qPrintable(client.standardError()));
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.count(QStringLiteral("/play")), played + 1, 30000);

    // Every permission request is answered: each promise settles. The page is on the maker's
    // site, so it may show notifications; nothing else is granted.
    QTRY_VERIFY2_WITH_TIMEOUT(countStarting(m_portal, QStringLiteral("/perm/notify/granted")) ==
                                  granted + 1,
                              qPrintable(m_portal.targets().join(u' ')), 30000);
    for (const char* name : {"geo", "camera"}) {
        const QString prefix = QStringLiteral("/perm/%1/").arg(QString::fromLatin1(name));
        QTRY_VERIFY2_WITH_TIMEOUT(countStarting(m_portal, prefix) >= 1,
                                  qPrintable(m_portal.targets().join(u' ')), 30000);
        QCOMPARE(countStarting(m_portal, prefix + QStringLiteral("granted")), 0);
    }
    QVERIFY(client.running());

    // Links of schemes the engine does not know start no program; the third party's page goes
    // to the user's browser and is not loaded in the window.
    for (const int x : {100, 300, 500})
        clickInPage(main, QPoint(x, 50));
    clickInPage(main, QPoint(700, 50));
    const QString phish = m_thirdParty.baseUrl() + QStringLiteral("/phish");
    QTRY_COMPARE_WITH_TIMEOUT(opener.calls(), QStringList{QStringLiteral("1|") + phish}, 30000);
    QVERIFY(client.running());
    QCOMPARE(desktop.calls(), QString());
    QCOMPARE(m_thirdParty.count(QStringLiteral("/phish")), 0);
    QCOMPARE(m_portal.count(QStringLiteral("/play")), played + 1);

    // A link of the game's site that redirects to the other one does not take the window
    // there: the player's click sends it to the browser (unless that started less than a second
    // ago, which the throttle drops).
    clickInPage(main, QPoint(900, 50));
    const QString landing = m_thirdParty.baseUrl() + QStringLiteral("/landing");
    QTRY_VERIFY_WITH_TIMEOUT(
        client.standardError().contains(QStringLiteral("站外链接交给浏览器:") + landing), 30000);
    QVERIFY(client.running());
    QCOMPARE(m_thirdParty.count(QStringLiteral("/landing")), 0);
    QCOMPARE(m_portal.count(QStringLiteral("/moved")), 1);
    if (opener.calls().size() != 2)
        QVERIFY(client.standardError().contains(QStringLiteral("浏览器启动过于频繁,未打开:") +
                                                landing));

    // The whole run left no engine files outside the client's profile folder.
    const QString home = client.homePath();
    client.process().terminate();
    QVERIFY(hasEnded(client.process(), 30000));
    QCOMPARE(engineFoldersOutsideTheProfile(home), QStringList());
    QVERIFY(QFileInfo::exists(home + QStringLiteral("/.local/share/tervox/corval/webengine")));
}

QTEST_MAIN(TestMakerPages)
#include "tst_makerpages.moc"
