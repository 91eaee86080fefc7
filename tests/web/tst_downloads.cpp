// The game page's downloads: how a suggested name becomes a file name of its own, how a file
// takes a free name in the download folder, and which pages' downloads are saved at all, on real
// pages of a maker's server (127.0.0.1) and another site's (127.0.0.2).
#include "browsertest.h"
#include "launcherdriver.h"
#include "res/strings.h"
#include "support/testhome.h"
#include "web/clientpage.h"
#include "web/pagedownloads.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cerrno>
#include <sys/stat.h>

Q_DECLARE_METATYPE(NavigationPolicy::Role)

namespace {

using Failure = Platform::SaveFailure;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

dev_t deviceOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

// A page whose link downloads `href` under `name` when the script clicks it.
QByteArray linkPage(const QByteArray& href, const QByteArray& name)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
           "<a id=\"link\" href=\"" +
           href + "\" download=\"" + name + "\">link</a></body></html>";
}

const QByteArray kBlobPage = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                             "<script>function save() {"
                             "  var a = document.createElement('a');"
                             "  a.href = URL.createObjectURL(new Blob(['blob bytes']));"
                             "  a.download = 'save.sav'; document.body.appendChild(a); a.click();"
                             "}</script></body></html>";

// Another site's page that downloads a file of its own as it loads.
const QByteArray kSelfDownloadingPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
    "<a id=\"link\" href=\"/file.txt\" download=\"theirs.txt\">link</a>"
    "<script>document.getElementById('link').click();</script></body></html>";

} // namespace

class TestDownloads final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanNames_data();
    void cleanNames();
    void numberedNames_data();
    void numberedNames();
    void origins_data();
    void origins();
    void savedUnderAFreeName_data();
    void savedUnderAFreeName();
    void whoseDownloadsAreSaved_data();
    void whoseDownloadsAreSaved();

private:
    std::unique_ptr<FixtureServer> m_maker;
    std::unique_ptr<FixtureServer> m_other;
    std::unique_ptr<QWebEngineView> m_view;
};

void TestDownloads::initTestCase()
{
    m_maker = std::make_unique<FixtureServer>();
    m_other = std::make_unique<FixtureServer>(QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(m_maker->isListening() && m_other->isListening());
    qputenv("CORVALIN_PORTAL_URL", m_maker->baseUrl().toUtf8());
    m_maker->setPage(QStringLiteral("/file.txt"), "file bytes");
    m_maker->setPage(QStringLiteral("/own"), linkPage("/file.txt", "../战报/1.txt"));
    m_maker->setPage(QStringLiteral("/data"), linkPage("data:text/plain,data%20bytes", "d.txt"));
    m_maker->setPage(QStringLiteral("/blob"), kBlobPage);
    m_maker->setPage(QStringLiteral("/framed"), "<!DOCTYPE html><html><body><iframe src=\"" +
                                                    m_other->baseUrl().toUtf8() +
                                                    "/theirs\"></iframe></body></html>");
    m_other->setPage(QStringLiteral("/file.txt"), "their bytes");
    m_other->setPage(QStringLiteral("/theirs"), kSelfDownloadingPage);
}

void TestDownloads::cleanup()
{
    m_view.reset();
}

void TestDownloads::cleanNames_data()
{
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("clean");
    const QString fallback = Texts::downloadFallbackName();
    QTest::newRow("plain") << "scroll.txt"
                           << "scroll.txt";
    QTest::newRow("Chinese kept") << "远征 战报.txt"
                                  << "远征 战报.txt";
    QTest::newRow("folder parts joined") << "战报 1/3.txt"
                                         << "战报 1_3.txt";
    QTest::newRow("up and out") << "../存档.sav"
                                << "存档.sav";
    QTest::newRow("backslashes") << "..\\..\\boot.ini"
                                 << "boot.ini";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "etc_passwd";
    QTest::newRow("dot parts") << "a/./b/../c.txt"
                               << "a_b_c.txt";
    QTest::newRow("hidden file") << ".bashrc"
                                 << "bashrc";
    QTest::newRow("dots and blanks around") << " . .profile. . "
                                            << "profile";
    QTest::newRow("control characters") << QStringLiteral("a\x01\tb\x7f\u0085c\n.txt") << "abc.txt";
    QTest::newRow("direction override")
        << QStringLiteral("invoice\u202Etxt.exe") << "invoicetxt.exe";
    QTest::newRow("line separator") << QStringLiteral("one\u2028two.txt") << "onetwo.txt";
    QTest::newRow("nothing left: empty") << "" << fallback;
    QTest::newRow("nothing left: dots") << "../.." << fallback;
    QTest::newRow("nothing left: slashes and blanks") << " / \\ " << fallback;
    // Cut to 200 bytes of UTF-8 on whole characters, the extension kept.
    QTest::newRow("long Chinese name")
        << QString(QStringLiteral("战").repeated(100) + QStringLiteral(".txt"))
        << QString(QStringLiteral("战").repeated(65) + QStringLiteral(".txt"));
    QTest::newRow("long name of four-byte characters")
        << QString(QStringLiteral("😀").repeated(60) + QStringLiteral(".png"))
        << QString(QStringLiteral("😀").repeated(49) + QStringLiteral(".png"));
    QTest::newRow("long name, long last part")
        << QString(QStringLiteral("a").repeated(150) + u'.' + QStringLiteral("b").repeated(100))
        << QString(QStringLiteral("a").repeated(150) + u'.' + QStringLiteral("b").repeated(49));
}

void TestDownloads::cleanNames()
{
    QFETCH(QString, suggested);
    QFETCH(QString, clean);
    const QString name = Downloads::cleanFileName(suggested);
    QCOMPARE(name, clean);
    QVERIFY(name.toUtf8().size() <= Downloads::kMaxNameBytes);
    // What the cleaning gives is clean.
    QCOMPARE(Downloads::cleanFileName(name), name);
}

void TestDownloads::numberedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QString>("numbered");
    QTest::newRow("first") << "战报 1_3.txt" << 1 << "战报 1_3.txt";
    QTest::newRow("second") << "战报 1_3.txt" << 2 << "战报 1_3 (2).txt";
    QTest::newRow("no extension") << "README" << 3 << "README (3)";
    QTest::newRow("last extension") << "save.tar.gz" << 2 << "save.tar (2).gz";
    QTest::newRow("dot in a phrase") << "v1.0 notes" << 2 << "v1.0 notes (2)";
}

void TestDownloads::numberedNames()
{
    QFETCH(QString, name);
    QFETCH(int, attempt);
    QFETCH(QString, numbered);
    QCOMPARE(Downloads::numberedName(name, attempt), numbered);
}

void TestDownloads::origins_data()
{
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("origin");
    const QString page = QStringLiteral("http://play.example.com/game");
    QTest::newRow("http") << "http://cdn.example.net/a.txt"
                          << "http://cdn.example.net/a.txt";
    QTest::newRow("blob: the document that made it") << "blob:http://ads.example.org:8080/6b2f-11"
                                                     << "http://ads.example.org:8080/6b2f-11";
    QTest::newRow("data: the page") << "data:text/plain,x" << page;
    QTest::newRow("file: none of the sites") << "file:///etc/passwd"
                                             << "file:///etc/passwd";
}

void TestDownloads::origins()
{
    QFETCH(QString, download);
    QFETCH(QString, origin);
    QCOMPARE(
        Downloads::originOf(QUrl(download), QUrl(QStringLiteral("http://play.example.com/game")))
            .toString(),
        origin);
}

void TestDownloads::savedUnderAFreeName_data()
{
    QTest::addColumn<bool>("otherFileSystem"); // the stage on another file system than the folder
    QTest::newRow("same file system") << false;
    QTest::newRow("another file system") << true;
}

void TestDownloads::savedUnderAFreeName()
{
    QFETCH(bool, otherFileSystem);
    TestHome home;
    const QString folder = home.path() + QStringLiteral("/下载");
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/corvalin-stage-XXXXXX"));
    const QString stageFolder = otherFileSystem ? elsewhere.path() : home.path();
    if (otherFileSystem &&
        (!elsewhere.isValid() || deviceOf(elsewhere.path()) == deviceOf(home.path())))
        QSKIP("no second file system here");

    const auto stage = [&](const QByteArray& bytes) {
        const QString path = stageFolder + QStringLiteral("/staged");
        return writeFile(path, bytes) ? path : QString();
    };
    // The folder is made; the name is free.
    QString staged = stage("first");
    const Platform::SavedFile first = Downloads::save(staged, folder, QStringLiteral("战报.txt"));
    QVERIFY(first.ok());
    QCOMPARE(*first, folder + QStringLiteral("/战报.txt"));
    QCOMPARE(readFile(*first), QByteArray("first"));
    QVERIFY(!QFile::exists(staged));
    QCOMPARE(Downloads::noticeText(first, folder, QStringLiteral("战报.txt")),
             Texts::downloadSaved(*first));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(*first).constData(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QCOMPARE(st.st_mode & 0777, 0644 & ~mask);

    // Taken names, the player's own file among them, are skipped and stay as they were.
    QVERIFY(writeFile(folder + QStringLiteral("/战报 (2).txt"), "the player's"));
    staged = stage("second");
    const Platform::SavedFile second = Downloads::save(staged, folder, QStringLiteral("战报.txt"));
    QVERIFY(second.ok());
    QCOMPARE(*second, folder + QStringLiteral("/战报 (3).txt"));
    QCOMPARE(readFile(*second), QByteArray("second"));
    QCOMPARE(readFile(*first), QByteArray("first"));
    QCOMPARE(readFile(folder + QStringLiteral("/战报 (2).txt")), QByteArray("the player's"));
    QCOMPARE(entriesOf(folder).size(), 3);
    QVERIFY(!QFile::exists(staged));

    // Below the names: a taken name is never replaced, and the staged file stays for another try.
    staged = stage("third");
    QCOMPARE(Platform::moveToNewFile(staged, *first).error().kind, EEXIST);
    QCOMPARE(readFile(*first), QByteArray("first"));
    QCOMPARE(readFile(staged), QByteArray("third"));

    // A folder that cannot be made: nothing is written, and the notice says which folder.
    QVERIFY(writeFile(home.path() + QStringLiteral("/plain"), "a file"));
    const QString blocked = home.path() + QStringLiteral("/plain/下载");
    const Platform::SavedFile refused = Downloads::save(staged, blocked, QStringLiteral("x.txt"));
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error().kind, Failure::FolderUnwritable);
    QCOMPARE(Downloads::noticeText(refused, blocked, QStringLiteral("x.txt")),
             Texts::downloadFolderUnwritable(blocked, QStringLiteral("x.txt")));
    QCOMPARE(readFile(staged), QByteArray("third"));
}

void TestDownloads::whoseDownloadsAreSaved_data()
{
    QTest::addColumn<NavigationPolicy::Role>("role");
    QTest::addColumn<bool>("registered"); // savesFor() named the page
    QTest::addColumn<QString>("path");    // on the maker's server
    QTest::addColumn<QString>("script");  // what the player's click would do; empty: the page does
    QTest::addColumn<QString>("savedAs"); // empty: refused
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("refusedSite");

    const auto game = NavigationPolicy::Role::Game;
    const QString click = QStringLiteral("document.getElementById('link').click()");
    QTest::newRow("the maker's file")
        << game << true << "/own" << click << "战报_1.txt" << QByteArray("file bytes") << "";
    QTest::newRow("the maker's blob") << game << true << "/blob"
                                      << "save()"
                                      << "save.sav" << QByteArray("blob bytes") << "";
    QTest::newRow("a data: address of the maker's page")
        << game << true << "/data" << click << "d.txt" << QByteArray("data bytes") << "";
    QTest::newRow("another site's frame") << game << true << "/framed"
                                          << ""
                                          << "" << QByteArray() << "127.0.0.2";
    QTest::newRow("a game page not named")
        << game << false << "/own" << click << "" << QByteArray() << "127.0.0.1";
    QTest::newRow("the login panel") << NavigationPolicy::Role::Login << true << "/own" << click
                                     << "" << QByteArray() << "127.0.0.1";
}

void TestDownloads::whoseDownloadsAreSaved()
{
    QFETCH(NavigationPolicy::Role, role);
    QFETCH(bool, registered);
    QFETCH(QString, path);
    QFETCH(QString, script);
    QFETCH(QString, savedAs);
    QFETCH(QByteArray, content);
    QFETCH(QString, refusedSite);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ClientPage::Options options;
    options.role = role;
    m_view = std::make_unique<QWebEngineView>();
    auto* page = new ClientPage(options, nullptr, m_view.get());
    m_view->setPage(page);
    m_view->resize(600, 400);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    PageDownloads* downloads = PageDownloads::of(page->profile());
    QCOMPARE(PageDownloads::of(page->profile()), downloads);
    downloads->setFolder(folder.path());
    if (registered)
        downloads->savesFor(page);
    QSignalSpy notices(downloads, &PageDownloads::notice);
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    page->navigate(m_maker->baseUrl() + path);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 30000);
    if (!script.isEmpty())
        runScript(page, script);

    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 30000);
    if (savedAs.isEmpty()) {
        QCOMPARE(notices.at(0).at(0).toString(), Texts::downloadRefused(refusedSite));
        QVERIFY(entriesOf(folder.path()).isEmpty());
    } else {
        const QString saved = folder.path() + u'/' + savedAs;
        QCOMPARE(notices.at(0).at(0).toString(), Texts::downloadSaved(saved));
        QCOMPARE(entriesOf(folder.path()), QStringList{savedAs});
        QCOMPARE(readFile(saved), content);
    }
}

CORVALIN_BROWSER_TEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
