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
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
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

constexpr GameWndHandle kFrame = 0x7ff00001;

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
std::optional<FrameSession> fetchFrameSession(GameWndHandle frame, const QUrl& gameUrl,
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
    using Items = QList<std::pair<QString, QString>>;
    QCOMPARE(answer->session.storageOrigin, storage ? m_server.baseUrl() : QString());
    Items items = answer->session.storage;
    std::sort(items.begin(), items.end());
    const Items expected{{QStringLiteral("level"), QStringLiteral("3")},
                         {QStringLiteral("save"), QStringLiteral("frame")}};
    QCOMPARE(items, storage ? expected : Items());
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
    const GameWndHandle frame = kFrame + 1;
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
    const GameWndHandle frame = kFrame + 2;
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
