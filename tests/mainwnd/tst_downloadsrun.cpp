// The game page's downloads on the real client started as a player starts it, on the demo portal's
// trial ground: the download link and the blob land in the player's download folder under their
// cleaned names, never over an earlier file and never half written, with a notice on the desktop
// that says where; a download from another site's frame is refused with a notice.
#include "browsertest.h"
#include "launcherdriver.h"
#include "mainwnd/titlebar.h"
#include "mainwndtest.h"
#include "notificationservice.h"
#include "playerlogin.h"
#include "res/strings.h"
#include "support/portalprocess.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUrlQuery>

namespace {

#define VERIFY_ALIVE(player)                                                                       \
    QVERIFY2((player).client.running(),                                                            \
             qPrintable(QStringLiteral("the client ended: ") + (player).client.standardError()))

// The partner, another site framed in the game page's announcements, downloads a file of its own
// and a blob as soon as it loads, and then says so to its server.
const QByteArray kPartnerPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>partner</title></head><body>"
    "<a id=\"file\" href=\"/file.txt\" download=\"partner.txt\">file</a><script>"
    "document.getElementById('file').click();"
    "var a = document.createElement('a');"
    "a.href = URL.createObjectURL(new Blob(['partner blob'], {type: 'text/plain'}));"
    "a.download = 'partner-blob.txt'; document.body.appendChild(a); a.click();"
    "fetch('/asked', { method: 'POST', cache: 'no-store' });"
    "</script></body></html>";

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size();
}

} // namespace

class TestDownloadsRun final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void trialGroundDownloads_data();
    void trialGroundDownloads();
    void folderThatCannotBeMade();
    void otherSitesDownloadRefused();

private:
    struct Player
    {
        explicit Player(const QString& portalUrl)
            : client(portalUrl)
        {}
        ClientRun client;
        QString main;
    };

    // Logs in on the trial ground and clicks the page's canvas (where the page says it lies), as a
    // player clicks into a game before playing: the page then has the keyboard.
    bool playTrialGround(Player& player);
    // The play code the portal handed out last.
    QString lastPlayCode() const;

    PortalProcess m_portal;
    PortalLayout m_layout;
    std::unique_ptr<FixtureServer> m_partner;
};

void TestDownloadsRun::initTestCase()
{
    m_partner = std::make_unique<FixtureServer>(QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(m_partner->isListening());
    m_partner->setPage(QStringLiteral("/ad"), kPartnerPage);
    m_partner->setPage(QStringLiteral("/file.txt"), "partner file");
    qputenv("CORVALIN_PORTAL_PARTNER", (m_partner->baseUrl() + QStringLiteral("/ad")).toUtf8());
    const bool started = m_portal.start();
    qunsetenv("CORVALIN_PORTAL_PARTNER");
    QVERIFY(started);
    const auto layout = measurePortalLayout(m_portal);
    QVERIFY(layout);
    m_layout = *layout;
    QVERIFY(m_layout.server5.x() > 0);
}

QString TestDownloadsRun::lastPlayCode() const
{
    const QString last = m_portal.stats().value(QStringLiteral("lastPlay")).toString();
    return QUrlQuery(QUrl(last).query()).queryItemValue(QStringLiteral("play_gamecode"));
}

bool TestDownloadsRun::playTrialGround(Player& player)
{
    const qint64 before = trialGroundLayoutReports(m_portal);
    if (!player.client.start())
        return false;
    player.main = ::playTrialGround(player.client, m_portal, m_layout);
    return !player.main.isEmpty() &&
           clickIntoTrialGround(m_portal, player.main, QPoint(0, TitleBar::kHeight), before);
}

void TestDownloadsRun::trialGroundDownloads_data()
{
    QTest::addColumn<QByteArray>("userDirs"); // the test home's user-dirs.dirs; none when empty
    QTest::addColumn<QString>("folder");      // the download folder, below the home
    QTest::newRow("named by user-dirs")
        << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n") << QStringLiteral("下载");
    QTest::newRow("the fallback") << QByteArray() << QStringLiteral("Downloads");
}

void TestDownloadsRun::trialGroundDownloads()
{
    QFETCH(QByteArray, userDirs);
    QFETCH(QString, folder);

    TestSessionBus bus;
    QVERIFY(!bus.address().isEmpty());
    NotificationService service(bus);
    QVERIFY(service.registered());

    Player player(m_portal.baseUrl());
    const QString downloads = player.client.homePath() + u'/' + folder;
    if (!userDirs.isEmpty())
        QVERIFY(writeFile(player.client.homePath() + QStringLiteral("/.config/user-dirs.dirs"),
                          userDirs));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const bool played = playTrialGround(player);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY2(played, qPrintable(player.client.standardError()));
    VERIFY_ALIVE(player);
    const QByteArray scroll = "金鳞一区 战报\n";

    // The link: "战报 1/3.txt" has no folder part, and says where it went.
    const QString link = downloads + QStringLiteral("/战报 1_3.txt");
    pressKey(QStringLiteral("d"));
    QTRY_VERIFY_WITH_TIMEOUT(service.notices().size() == 1, 30000);
    QCOMPARE(service.notices().at(0).body, Texts::downloadSaved(link));
    QCOMPARE(service.notices().at(0).summary, Texts::windowTitle());
    QCOMPARE(readFile(link), scroll);
    QCOMPARE(entriesOf(downloads), QStringList{QStringLiteral("战报 1_3.txt")});
    VERIFY_ALIVE(player);

    // Again: a name of its own, the first file as it was.
    QVERIFY(writeFile(link, "the player's own notes"));
    pressKey(QStringLiteral("d"));
    QTRY_VERIFY_WITH_TIMEOUT(service.notices().size() == 2, 30000);
    const QString again = downloads + QStringLiteral("/战报 1_3 (2).txt");
    QCOMPARE(service.notices().at(1).body, Texts::downloadSaved(again));
    QCOMPARE(readFile(again), scroll);
    QCOMPARE(readFile(link), QByteArray("the player's own notes"));
    VERIFY_ALIVE(player);

    // The blob: "../存档.sav" stays inside the folder.
    const QString save = downloads + QStringLiteral("/存档.sav");
    pressKey(QStringLiteral("b"));
    QTRY_VERIFY_WITH_TIMEOUT(service.notices().size() == 3, 30000);
    QCOMPARE(service.notices().at(2).body, Texts::downloadSaved(save));
    QCOMPARE(readFile(save), QByteArray("save ") + lastPlayCode().toUtf8() + '\n');
    QVERIFY(!QFileInfo::exists(player.client.homePath() + QStringLiteral("/存档.sav")));
    // Nothing else, no partial file: only the three whole files.
    QCOMPARE(entriesOf(downloads),
             (QStringList{QStringLiteral("存档.sav"), QStringLiteral("战报 1_3 (2).txt"),
                          QStringLiteral("战报 1_3.txt")}));
    VERIFY_ALIVE(player);
}

void TestDownloadsRun::folderThatCannotBeMade()
{
    TestSessionBus bus;
    QVERIFY(!bus.address().isEmpty());
    NotificationService service(bus);
    QVERIFY(service.registered());

    // A file holds the download folder's name: the notice says which folder could not take it.
    Player player(m_portal.baseUrl());
    const QString downloads = player.client.homePath() + QStringLiteral("/Downloads");
    QVERIFY(writeFile(downloads, "not a folder"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const bool played = playTrialGround(player);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY2(played, qPrintable(player.client.standardError()));
    pressKey(QStringLiteral("d"));
    QTRY_VERIFY_WITH_TIMEOUT(service.notices().size() == 1, 30000);
    QCOMPARE(service.notices().at(0).body,
             Texts::downloadFolderUnwritable(downloads, QStringLiteral("战报 1_3.txt")));
    QCOMPARE(readFile(downloads), QByteArray("not a folder"));
    // Nothing of it stays behind in the client's own folders either.
    QDir data(player.client.dataFolder());
    QStringList staged;
    for (const QString& stage : data.entryList({QStringLiteral("downloads-*")}, QDir::Dirs))
        staged += entriesOf(data.filePath(stage));
    QCOMPARE(staged, QStringList());
    VERIFY_ALIVE(player);
}

void TestDownloadsRun::otherSitesDownloadRefused()
{
    TestSessionBus bus;
    QVERIFY(!bus.address().isEmpty());
    NotificationService service(bus);
    QVERIFY(service.registered());

    // Server 1's game page frames the partner in its announcements.
    Player player(m_portal.baseUrl());
    const int asked = m_partner->count(QStringLiteral("/asked"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const bool started = player.client.start();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY(started);
    player.main = playThrough(player.client, m_portal, m_layout);
    QVERIFY2(!player.main.isEmpty(), qPrintable(player.client.standardError()));
    QTRY_VERIFY_WITH_TIMEOUT(m_partner->count(QStringLiteral("/asked")) > asked, 30000);

    // Both refused, each with a notice naming the site; nothing saved anywhere in the home.
    const QString refused = Texts::downloadRefused(QStringLiteral("127.0.0.2"));
    QTRY_VERIFY_WITH_TIMEOUT(service.notices().size() >= 2, 30000);
    for (const NotificationService::Notice& notice : service.notices())
        QCOMPARE(notice.body, refused);
    QVERIFY(!QFileInfo::exists(player.client.homePath() + QStringLiteral("/Downloads")));
    VERIFY_ALIVE(player);
}

CORVALIN_BROWSER_TEST_MAIN(TestDownloadsRun)
#include "tst_downloadsrun.moc"
