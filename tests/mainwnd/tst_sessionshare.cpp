// The session a main window hands to a game window of another process, both sides in this
// process: a frame's profile and page, and the profile a game window seeds from the answer.
#include "browsertest.h"
#include "launcherdriver.h"
#include "mainwnd/framesession.h"
#include "mainwnd/sessionshare.h"
#include "mainwndtest.h"
#include "support/testhome.h"
#include "web/cookiejournal.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The frame's game page keeps two items in its local save.
const QByteArray kGamePage = "<html><body><script>"
                             "localStorage.setItem('save', 'frame');"
                             "localStorage.setItem('level', '3');"
                             "</script></body></html>";

constexpr Platform::WindowId kFrame = 0x7ff00001;

QNetworkCookie makeCookie(const QByteArray& name, const QByteArray& value, const QString& domain,
                          const QString& path)
{
    QNetworkCookie cookie(name, value);
    cookie.setDomain(domain);
    cookie.setPath(path);
    return cookie;
}

// What a cookie store holds, one line per cookie, sorted. A host's own cookie has a domain
// without a leading dot.
QStringList describe(const QList<QNetworkCookie>& cookies)
{
    QStringList lines;
    for (const QNetworkCookie& c : cookies) {
        lines << QStringLiteral("%1=%2 %3 %4%5%6%7")
                     .arg(QString::fromUtf8(c.name()), QString::fromUtf8(c.value()), c.domain(),
                          c.path(), c.isSecure() ? QStringLiteral(" secure") : QString(),
                          c.isHttpOnly() ? QStringLiteral(" httponly") : QString(),
                          c.isSessionCookie() ? QString() : QStringLiteral(" persistent"));
    }
    lines.sort();
    return lines;
}

// The cookies of the maker's sites (127.0.0.1 and example.test here), which a game window gets.
const QStringList kCookies{
    QStringLiteral("CVSESSID=s3cret 127.0.0.1 / httponly persistent"),
    QStringLiteral("own=2 game.example.test / secure"),
    QStringLiteral("wide=1 .example.test /a secure"),
};
// Besides those the profile has one of another site, which no game window gets.
const QString kOtherSiteCookie = QStringLiteral("track=9 .tracker.example.org / secure");

// What a game window's request to `frame` ends with, while the caller's events go on; nullopt
// when it does not end once.
std::optional<FrameSession> fetchFrameSession(Platform::WindowId frame, const QUrl& gameUrl,
                                              int timeoutMs)
{
    FrameSessionRequest request(frame, gameUrl, timeoutMs);
    std::optional<FrameSession> answer;
    int ends = 0;
    QObject::connect(&request, &FrameSessionRequest::finished, [&](const FrameSession& a) {
        answer = a;
        ++ends;
    });
    // Within its own time limit and a margin; a moment more to see it end only once.
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, timeoutMs + 10000))
        return std::nullopt;
    QTest::qWait(0);
    return ends == 1 ? answer : std::nullopt;
}

// The outcome of a game window's request to the test's frame.
std::optional<FrameSession::Outcome> servedOutcome(const QUrl& gameUrl)
{
    const std::optional<FrameSession> answer = fetchFrameSession(kFrame, gameUrl, 10000);
    return answer ? std::optional(answer->outcome) : std::nullopt;
}

// Whether a game window's profile takes `cookies` in time.
bool seedCookies(QWebEngineProfile* profile, const QList<QNetworkCookie>& cookies, int timeoutMs)
{
    CookieSeeding seeding(profile, cookies, timeoutMs);
    std::optional<bool> allTaken;
    QObject::connect(&seeding, &CookieSeeding::finished, [&](bool all) { allTaken = all; });
    return QTest::qWaitFor([&] { return allTaken.has_value(); }, timeoutMs + 10000) && *allTaken;
}

bool loadPage(QWebEnginePage* page, const QString& url)
{
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    page->load(QUrl(url));
    return loaded.wait(30000) && loaded.first().first().toBool();
}

// Whether this process holds `path` open (the engine keeps its cookie file open while its
// network side runs, and writes what it still holds when it closes it).
bool openHere(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QFileInfoList fds = QDir(QStringLiteral("/proc/self/fd"))
                                  .entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(fds.cbegin(), fds.cend(),
                       [&](const QFileInfo& fd) { return fd.symLinkTarget() == target; });
}

// The items of a page's local save, sorted.
using Items = QList<std::pair<QString, QString>>;
Items sorted(Items items)
{
    std::sort(items.begin(), items.end());
    return items;
}

} // namespace

class TestSessionShare final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void answersWithCookiesAndTheOriginsStorage_data();
    void answersWithCookiesAndTheOriginsStorage();
    void seededProfileHasTheSession();
    void answersWithAnEarlierRunsCookies_data();
    void answersWithAnEarlierRunsCookies();
    void nothingOfAFramedThirdParty();
    void requestThatIsNotServed_data();
    void requestThatIsNotServed();
    void anotherProgramGetsNothing();
    void noFrameOfOurs_data();
    void noFrameOfOurs();
    void frameSideThatFails_data();
    void frameSideThatFails();

private:
    FixtureServer m_server;
    QWebEngineProfile* m_frameProfile = nullptr;
    QWebEnginePage* m_framePage = nullptr;
    std::unique_ptr<SessionShare> m_share;
};

void TestSessionShare::initTestCase()
{
    m_server.setPage(QStringLiteral("/game"), kGamePage);
    m_server.setPage(QStringLiteral("/read"), "<html><body>read</body></html>");

    // The frame: a profile whose journal follows its cookie store, and its game page.
    m_frameProfile = new QWebEngineProfile(this);
    new CookieJournal(m_frameProfile);
    m_framePage = new QWebEnginePage(m_frameProfile, this);
    QVERIFY(loadPage(m_framePage, m_server.baseUrl() + QStringLiteral("/game")));

    // The login's cookie (the host's own, HttpOnly, for a week), a domain cookie and a named
    // host's own cookie.
    QWebEngineCookieStore* store = m_frameProfile->cookieStore();
    QNetworkCookie session = makeCookie("CVSESSID", "s3cret", {}, QStringLiteral("/"));
    session.setHttpOnly(true);
    session.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(7));
    store->setCookie(session, QUrl(m_server.baseUrl() + u'/'));
    QNetworkCookie wide =
        makeCookie("wide", "1", QStringLiteral(".example.test"), QStringLiteral("/a"));
    wide.setSecure(true);
    store->setCookie(wide, QUrl(QStringLiteral("https://www.example.test/a")));
    QNetworkCookie own = makeCookie("own", "2", {}, QStringLiteral("/"));
    own.setSecure(true);
    store->setCookie(own, QUrl(QStringLiteral("https://game.example.test/")));
    QNetworkCookie track =
        makeCookie("track", "9", QStringLiteral(".tracker.example.org"), QStringLiteral("/"));
    track.setSecure(true);
    store->setCookie(track, QUrl(QStringLiteral("https://ads.tracker.example.org/")));
    const CookieJournal* journal = CookieJournal::of(m_frameProfile);
    QVERIFY(journal);
    QStringList all = kCookies + QStringList{kOtherSiteCookie};
    all.sort();
    QTRY_COMPARE_WITH_TIMEOUT(describe(journal->cookies()), all, 20000);

    MakerSites sites;
    sites.addUrl(QUrl(m_server.baseUrl()));
    sites.addHost(QStringLiteral("www.example.test"));
    m_share = std::make_unique<SessionShare>(m_frameProfile, m_framePage, kFrame, sites);
    QVERIFY(m_share->isListening());
}

void TestSessionShare::cleanupTestCase()
{
    m_share.reset();
    delete m_framePage;
}

void TestSessionShare::answersWithCookiesAndTheOriginsStorage_data()
{
    QTest::addColumn<QString>("gameUrl");
    QTest::addColumn<bool>("storage");

    const QUrl base(m_server.baseUrl());
    QTest::newRow("the frame page's origin")
        << m_server.baseUrl() + QStringLiteral("/play?code=1") << true;
    QTest::newRow("another port") << QStringLiteral("http://127.0.0.1:%1/game").arg(base.port() + 1)
                                  << false;
    QTest::newRow("another scheme")
        << QStringLiteral("https://127.0.0.1:%1/game").arg(base.port()) << false;
    QTest::newRow("no address") << QString() << false;
}

void TestSessionShare::answersWithCookiesAndTheOriginsStorage()
{
    QFETCH(QString, gameUrl);
    QFETCH(bool, storage);

    const std::optional<FrameSession> answer = fetchFrameSession(kFrame, QUrl(gameUrl), 10000);
    QVERIFY(answer);
    QCOMPARE(answer->outcome, FrameSession::Outcome::Answered);

    // The maker's sites' cookies, whatever the game's address.
    QCOMPARE(describe(answer->session.cookies), kCookies);

    // The local save only for the origin the frame's page is at.
    QCOMPARE(answer->session.storageOrigin, storage ? m_server.baseUrl() : QString());
    const Items expected{{QStringLiteral("level"), QStringLiteral("3")},
                         {QStringLiteral("save"), QStringLiteral("frame")}};
    QCOMPARE(sorted(answer->session.storage), storage ? expected : Items());
}

void TestSessionShare::seededProfileHasTheSession()
{
    const QString gameUrl = m_server.baseUrl() + QStringLiteral("/read");
    const std::optional<FrameSession> answer = fetchFrameSession(kFrame, QUrl(gameUrl), 10000);
    QVERIFY(answer);
    QCOMPARE(answer->outcome, FrameSession::Outcome::Answered);

    // A game window's profile of its own takes every cookie as it was: a host's own cookie for
    // that host alone, the domain cookie for its domain, HttpOnly and expiry kept.
    QWebEngineProfile profile;
    new CookieJournal(&profile);
    QVERIFY(seedCookies(&profile, answer->session.cookies, 10000));
    QCOMPARE(describe(CookieJournal::of(&profile)->cookies()), kCookies);

    // Its first page at that origin finds the frame's local save.
    QWebEnginePage page(&profile);
    seedStorage(&page, answer->session);
    QVERIFY(loadPage(&page, gameUrl));
    QCOMPARE(runScript(&page, QStringLiteral("localStorage.getItem('save')")).toString(),
             QStringLiteral("frame"));
    QCOMPARE(runScript(&page, QStringLiteral("localStorage.getItem('level')")).toString(),
             QStringLiteral("3"));

    // What the game changes afterwards stays through a reload.
    runScript(&page, QStringLiteral("localStorage.setItem('save', 'game');"
                                    "localStorage.removeItem('level');"));
    QVERIFY(loadPage(&page, gameUrl));
    QCOMPARE(runScript(&page, QStringLiteral("localStorage.getItem('save')")).toString(),
             QStringLiteral("game"));
    QVERIFY(runScript(&page, QStringLiteral("localStorage.getItem('level')")).isNull());
}

void TestSessionShare::answersWithAnEarlierRunsCookies_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<QStringList>("cookies");
    QTest::addColumn<QString>("pageSees"); // document.cookie of a page of the maker's site

    const QString login = QStringLiteral("CVSESSID=s3cret 127.0.0.1 / httponly persistent");
    const QString wide = QStringLiteral("wide=1 .example.test /a secure persistent");
    const QString keep = QStringLiteral("keep=1 127.0.0.1 /");
    QTest::newRow("session cookies kept, as the client keeps them")
        << int(QWebEngineProfile::ForcePersistentCookies) << QStringList{login, keep, wide}
        << QStringLiteral("keep=1");
    QTest::newRow("session cookies not kept")
        << int(QWebEngineProfile::AllowPersistentCookies) << QStringList{login, wide} << QString();
}

void TestSessionShare::answersWithAnEarlierRunsCookies()
{
    QFETCH(int, policy);
    QFETCH(QStringList, cookies);
    QFETCH(QString, pageSees);
    const auto cookiePolicy = QWebEngineProfile::PersistentCookiesPolicy(policy);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("Cookies"));

    // The earlier run: the login's cookie (HttpOnly, for a week), a session cookie, a domain
    // cookie and one of another site, on disk once its profile is gone.
    {
        auto* earlier = new QWebEngineProfile(QStringLiteral("earlier"));
        earlier->setPersistentStoragePath(folder.path());
        earlier->setPersistentCookiesPolicy(cookiePolicy);
        const CookieJournal* journal = new CookieJournal(earlier);
        auto* page = new QWebEnginePage(earlier);
        QVERIFY(loadPage(page, QStringLiteral("about:blank")));
        QWebEngineCookieStore* store = earlier->cookieStore();
        QNetworkCookie login = makeCookie("CVSESSID", "s3cret", {}, QStringLiteral("/"));
        login.setHttpOnly(true);
        login.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(7));
        store->setCookie(login, QUrl(m_server.baseUrl() + u'/'));
        store->setCookie(makeCookie("keep", "1", {}, QStringLiteral("/")),
                         QUrl(m_server.baseUrl() + u'/'));
        QNetworkCookie wide =
            makeCookie("wide", "1", QStringLiteral(".example.test"), QStringLiteral("/a"));
        wide.setSecure(true);
        wide.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
        store->setCookie(wide, QUrl(QStringLiteral("https://www.example.test/a")));
        QNetworkCookie track =
            makeCookie("track", "9", QStringLiteral(".tracker.example.org"), QStringLiteral("/"));
        track.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
        store->setCookie(track, QUrl(QStringLiteral("http://ads.tracker.example.org/")));
        QTRY_COMPARE_WITH_TIMEOUT(journal->cookies().size(), 4, 20000);
        delete page;
        delete earlier;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!openHere(file), 20000);
    QVERIFY(QFileInfo(file).size() > 0);

    // The next run's frame: a profile on the same folder whose page has not loaded anything
    // (nor has the engine opened its cookie file) answers with the maker's sites' cookies.
    QWebEngineProfile later(QStringLiteral("later"));
    later.setPersistentStoragePath(folder.path());
    later.setPersistentCookiesPolicy(cookiePolicy);
    new CookieJournal(&later);
    QWebEnginePage page(&later);
    MakerSites sites;
    sites.addUrl(QUrl(m_server.baseUrl()));
    sites.addHost(QStringLiteral("www.example.test"));
    const Platform::WindowId frame = kFrame + 3;
    auto share = std::make_unique<SessionShare>(&later, &page, frame, sites);
    QVERIFY(!openHere(file));
    const std::optional<FrameSession> answer =
        fetchFrameSession(frame, QUrl(m_server.baseUrl() + QStringLiteral("/read")), 10000);
    QVERIFY(answer);
    QCOMPARE(answer->outcome, FrameSession::Outcome::Answered);
    QCOMPARE(describe(answer->session.cookies), cookies);

    // The engine restores the same: a page of the maker's site sees the session cookie in the
    // first row only.
    QVERIFY(loadPage(&page, m_server.baseUrl() + QStringLiteral("/read")));
    QCOMPARE(runScript(&page, QStringLiteral("document.cookie")).toString(), pageSees);
    share.reset();
}

void TestSessionShare::nothingOfAFramedThirdParty()
{
    // A third party of another site (127.0.0.2), framed by the game page: its page keeps cookies
    // and a local save item of its own, then says so.
    FixtureServer partner(QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(partner.isListening());
    partner.setPage(QStringLiteral("/frame"),
                    "<html><body><script>"
                    "document.cookie = 'partner=1; max-age=600; SameSite=None; Secure';"
                    "localStorage.setItem('partner', 'x');"
                    "fetch('/done');"
                    "</script></body></html>");
    partner.setPage(QStringLiteral("/done"), "done");
    const QString partnerFrame = partner.baseUrl() + QStringLiteral("/frame");
    // The game page on the maker's site keeps its own save item.
    m_server.setPage(QStringLiteral("/framing"),
                     "<html><body><script>localStorage.setItem('save', 'maker');</script>"
                     "<iframe src=\"" +
                         partnerFrame.toUtf8() + "\"></iframe></body></html>");

    QWebEngineProfile profile;
    const CookieJournal* journal = new CookieJournal(&profile);
    QWebEnginePage page(&profile);
    MakerSites sites;
    sites.addUrl(QUrl(m_server.baseUrl()));
    const Platform::WindowId frame = kFrame + 4;
    auto share = std::make_unique<SessionShare>(&profile, &page, frame, sites);
    QVERIFY(share->isListening());
    QVERIFY(loadPage(&page, m_server.baseUrl() + QStringLiteral("/framing")));
    QTRY_COMPARE_WITH_TIMEOUT(partner.count(QStringLiteral("/done")), 1, 20000);

    // The maker's login cookie, and an HttpOnly one from the third party's server.
    QWebEngineCookieStore* store = profile.cookieStore();
    QNetworkCookie login = makeCookie("CVSESSID", "s3cret", {}, QStringLiteral("/"));
    login.setHttpOnly(true);
    store->setCookie(login, QUrl(m_server.baseUrl() + u'/'));
    QNetworkCookie partnerSession = makeCookie("PSESSID", "p", {}, QStringLiteral("/"));
    partnerSession.setHttpOnly(true);
    store->setCookie(partnerSession, QUrl(partner.baseUrl() + u'/'));
    const QStringList all{
        QStringLiteral("CVSESSID=s3cret 127.0.0.1 / httponly"),
        QStringLiteral("PSESSID=p 127.0.0.2 / httponly"),
        QStringLiteral("partner=1 127.0.0.2 / secure persistent"),
    };
    QTRY_COMPARE_WITH_TIMEOUT(describe(journal->cookies()), all, 20000);

    // Whichever address a game window asks for: the maker's cookie, and the maker's save only.
    const QString pages[] = {m_server.baseUrl() + QStringLiteral("/framing"), partnerFrame};
    for (const QString& gameUrl : pages) {
        const std::optional<FrameSession> answer = fetchFrameSession(frame, QUrl(gameUrl), 10000);
        QVERIFY(answer);
        QCOMPARE(answer->outcome, FrameSession::Outcome::Answered);
        QCOMPARE(describe(answer->session.cookies), QStringList{all.first()});
        const bool maker = gameUrl == pages[0];
        QCOMPARE(answer->session.storageOrigin, maker ? m_server.baseUrl() : QString());
        QCOMPARE(sorted(answer->session.storage),
                 maker ? Items({{QStringLiteral("save"), QStringLiteral("maker")}}) : Items());
    }
    share.reset();
}

void TestSessionShare::requestThatIsNotServed_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("too long") << QByteArray("\x7f\xff\xff\xff{", 5);
    QTest::newRow("not JSON") << QByteArray("\0\0\0\x05hello", 9);
    QTest::newRow("no game address") << QByteArray("\0\0\0\x0c{\"game\":123}", 16);
}

void TestSessionShare::requestThatIsNotServed()
{
    QFETCH(QByteArray, request);

    // The frame hangs up without a word.
    QLocalSocket socket;
    socket.connectToServer(SessionShare::serverName(kFrame));
    QVERIFY(socket.waitForConnected(10000));
    socket.write(request);
    QVERIFY(socket.waitForBytesWritten(10000) || request.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState,
                              SessionShare::kRequestTimeoutMs + 10000);
    QCOMPARE(socket.readAll(), QByteArray());

    // And goes on serving.
    QCOMPARE(servedOutcome(QUrl(m_server.baseUrl())),
             std::optional(FrameSession::Outcome::Answered));
}

void TestSessionShare::anotherProgramGetsNothing()
{
    // A program of the same user that is not a game window of this client: the frame hangs up
    // without reading its request.
    QCOMPARE(bytesAnsweredToAPlainProgram(SessionShare::serverName(kFrame),
                                          m_server.baseUrl() + QStringLiteral("/game")),
             0);

    // A game window of ours still gets its session.
    QCOMPARE(servedOutcome(QUrl(m_server.baseUrl())),
             std::optional(FrameSession::Outcome::Answered));
}

void TestSessionShare::noFrameOfOurs_data()
{
    QTest::addColumn<bool>("leftBehind");
    QTest::newRow("nothing there") << false;
    QTest::newRow("a file left behind") << true;
}

void TestSessionShare::noFrameOfOurs()
{
    QFETCH(bool, leftBehind);
    const Platform::WindowId frame = kFrame + 1;
    QFile file(SessionShare::serverName(frame));
    if (leftBehind) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
    }
    const std::optional<FrameSession> answer =
        fetchFrameSession(frame, QUrl(m_server.baseUrl()), 10000);
    file.remove();
    QVERIFY(answer);
    QCOMPARE(answer->outcome, FrameSession::Outcome::NoFrame);
    QVERIFY(answer->session.cookies.isEmpty());
}

void TestSessionShare::frameSideThatFails_data()
{
    QTest::addColumn<QString>("frameSide");
    QTest::addColumn<FrameSession::Outcome>("outcome");
    // Where a frame of ours would serve the session, something takes the request and then...
    QTest::newRow("never answers") << QStringLiteral("silent") << FrameSession::Outcome::NoAnswer;
    QTest::newRow("hangs up") << QStringLiteral("hangs up") << FrameSession::Outcome::NoAnswer;
    QTest::newRow("announces too much")
        << QStringLiteral("too large") << FrameSession::Outcome::NoAnswer;
    QTest::newRow("half an answer, then hangs up")
        << QStringLiteral("half") << FrameSession::Outcome::NoAnswer;
    QTest::newRow("answers in pieces, then hangs up")
        << QStringLiteral("pieces") << FrameSession::Outcome::Answered;
}

void TestSessionShare::frameSideThatFails()
{
    QFETCH(QString, frameSide);
    QFETCH(FrameSession::Outcome, outcome);
    const Platform::WindowId frame = kFrame + 2;
    QLocalServer server;
    QLocalServer::removeServer(SessionShare::serverName(frame));
    QVERIFY(server.listen(SessionShare::serverName(frame)));
    // One cookie "a" of host h, its length in front.
    const QByteArray payload("{\"cookies\":[{\"domain\":\"h\",\"name\":\"YQ==\"}]}");
    const QByteArray answer = QByteArray(3, '\0') + char(payload.size()) + payload;
    QByteArray request;
    connect(&server, &QLocalServer::newConnection, this, [&] {
        QLocalSocket* socket = server.nextPendingConnection();
        connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
            request += socket->readAll();
            if (frameSide == QLatin1String("hangs up")) {
                socket->abort();
            } else if (frameSide == QLatin1String("too large")) {
                socket->write(QByteArray("\x7f\xff\xff\xff{", 5));
            } else if (frameSide == QLatin1String("half")) {
                socket->write(answer.left(12));
                socket->disconnectFromServer();
            } else if (frameSide == QLatin1String("pieces")) {
                // The rest a moment later, while the game window's side waits.
                socket->write(answer.left(12));
                socket->flush();
                QTimer::singleShot(200, socket, [&, socket] {
                    socket->write(answer.mid(12));
                    socket->disconnectFromServer();
                });
            }
        });
    });

    const std::optional<FrameSession> got =
        fetchFrameSession(frame, QUrl(m_server.baseUrl()), 3000);
    QVERIFY(got);
    QCOMPARE(got->outcome, outcome);
    QVERIFY2(request.contains(m_server.baseUrl().toUtf8()), request.constData());
    QCOMPARE(describe(got->session.cookies), outcome == FrameSession::Outcome::Answered
                                                 ? QStringList{QStringLiteral("a= h /")}
                                                 : QStringList());
}

CORVALIN_BROWSER_TEST_MAIN(TestSessionShare)
#include "tst_sessionshare.moc"
