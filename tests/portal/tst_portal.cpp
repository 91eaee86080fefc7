#include "support/portalprocess.h"
#include "support/processwait.h"
#include "support/testhome.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

namespace {

struct Response
{
    int status = 0;
    QByteArray body;
    QByteArray location;
    QByteArray setCookie;
    QByteArray cacheControl;
};

// One request without following redirects and without a cookie jar: the cookie is explicit.
Response fetch(const QString& url, const QByteArray& cookie = {}, const QByteArray& form = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    QNetworkReply* reply = nullptr;
    if (form.isNull()) {
        reply = manager.get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = manager.post(request, form);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    Response r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.location = reply->rawHeader("Location");
    r.setCookie = reply->rawHeader("Set-Cookie");
    r.cacheControl = reply->rawHeader("Cache-Control");
    delete reply;
    return r;
}

QString text(const QByteArray& utf8)
{
    return QString::fromUtf8(utf8);
}

// "CVSESSID=<token>" from a Set-Cookie value.
QByteArray sessionCookie(const Response& r)
{
    return r.setCookie.split(';').value(0).trimmed();
}

// The play links of a server list, by server number.
QMap<int, QString> playLinks(const QByteArray& html)
{
    QMap<int, QString> links;
    static const QRegularExpression re(
        QStringLiteral("href=\"(/play\\?play_gamecode=([0-9a-f]+)&amp;server=(\\d+))\""));
    auto it = re.globalMatch(text(html));
    while (it.hasNext()) {
        const auto m = it.next();
        links[m.captured(3).toInt()] =
            m.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
    return links;
}

} // namespace

class TestPortal final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loginPage();
    void login_data();
    void login();
    void playNeedsSessionAndCode_data();
    void playNeedsSessionAndCode();
    void gamePage();
    void trialGround();
    void resumePage_data();
    void resumePage();
    void staticAssetsAreCacheable();
    void versionEndpoint();
    void countsRequestsPerPath();
    void refusesBadPort();

private:
    QByteArray logIn(const QString& user, const QString& password);

    TestHome m_home;
    PortalProcess m_portal;
};

void TestPortal::initTestCase()
{
    QVERIFY(m_portal.start());
    QVERIFY(m_portal.port() != 0);
}

QByteArray TestPortal::logIn(const QString& user, const QString& password)
{
    const Response r = fetch(m_portal.url(QStringLiteral("/pc/login.phtml")), {},
                             "game=cvln&username=" + QUrl::toPercentEncoding(user) +
                                 "&password=" + QUrl::toPercentEncoding(password));
    return r.status == 302 ? sessionCookie(r) : QByteArray();
}

void TestPortal::loginPage()
{
    const Response r = fetch(m_portal.url(QStringLiteral("/pc/index.phtml?game=cvln")));
    QCOMPARE(r.status, 200);
    const QString html = text(r.body);
    QVERIFY(html.contains(QStringLiteral("<form id=\"login-form\" method=\"post\"")));
    QVERIFY(html.contains(QStringLiteral("name=\"username\"")));
    QVERIFY(html.contains(QStringLiteral("type=\"password\"")));
    QVERIFY(!html.contains(QStringLiteral("login-error")));
    QVERIFY(r.setCookie.isEmpty());
}

void TestPortal::login_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("player") << "player"
                            << "corvalin" << true;
    QTest::newRow("tester") << "tester"
                            << "goldfish" << true;
    QTest::newRow("wrong password") << "player"
                                    << "goldfish" << false;
    QTest::newRow("password in other case") << "player"
                                            << "CORVALIN" << false;
    QTest::newRow("unknown account") << "nobody"
                                     << "corvalin" << false;
    QTest::newRow("empty password") << "player"
                                    << "" << false;
}

void TestPortal::login()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    const Response r = fetch(m_portal.url(QStringLiteral("/pc/login.phtml")), {},
                             "game=cvln&username=" + QUrl::toPercentEncoding(user) +
                                 "&password=" + QUrl::toPercentEncoding(password));
    if (accepted) {
        QCOMPARE(r.status, 302);
        QCOMPARE(r.location, QByteArray("/pc/servers.phtml?game=cvln"));
        QVERIFY(r.setCookie.startsWith("CVSESSID="));
        QVERIFY(r.setCookie.contains("HttpOnly"));
        // The session leads to the server list, and the login page now skips to it.
        const Response list =
            fetch(m_portal.url(QStringLiteral("/pc/servers.phtml?game=cvln")), sessionCookie(r));
        QCOMPARE(list.status, 200);
        QVERIFY(text(list.body).contains(QStringLiteral("id=\"account\">") + user));
        QCOMPARE(playLinks(list.body).size(), 4);
        const Response again =
            fetch(m_portal.url(QStringLiteral("/pc/index.phtml?game=cvln")), sessionCookie(r));
        QCOMPARE(again.status, 302);
    } else {
        QCOMPARE(r.status, 200);
        QVERIFY(r.setCookie.isEmpty());
        QVERIFY(text(r.body).contains(QStringLiteral("id=\"login-error\"")));
        QVERIFY(text(r.body).contains(QStringLiteral("<form id=\"login-form\"")));
    }
}

void TestPortal::playNeedsSessionAndCode_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("status");

    QTest::newRow("own session and code") << "valid" << 200;
    QTest::newRow("reload with the same code") << "reload" << 200;
    QTest::newRow("no cookie") << "no cookie" << 403;
    QTest::newRow("unknown code") << "unknown code" << 403;
    QTest::newRow("code of another server") << "other server" << 403;
    QTest::newRow("code of another session") << "other session" << 403;
    QTest::newRow("no code") << "no code" << 403;
    QTest::newRow("after logout") << "logout" << 403;
}

void TestPortal::playNeedsSessionAndCode()
{
    QFETCH(QString, variant);
    QFETCH(int, status);

    const QByteArray session = logIn(QStringLiteral("player"), QStringLiteral("corvalin"));
    QVERIFY(!session.isEmpty());
    const auto links =
        playLinks(fetch(m_portal.url(QStringLiteral("/pc/servers.phtml?game=cvln")), session).body);
    QVERIFY(links.contains(1) && links.contains(2));

    QString path = links[1];
    QByteArray cookie = session;
    if (variant == QLatin1String("reload")) {
        QCOMPARE(fetch(m_portal.url(path), cookie).status, 200);
    } else if (variant == QLatin1String("no cookie")) {
        cookie.clear();
    } else if (variant == QLatin1String("unknown code")) {
        path.replace(QRegularExpression(QStringLiteral("gamecode=[0-9a-f]+")),
                     QStringLiteral("gamecode=00000000000000000000000000000000"));
    } else if (variant == QLatin1String("other server")) {
        path.replace(QStringLiteral("server=1"), QStringLiteral("server=2"));
    } else if (variant == QLatin1String("other session")) {
        cookie = logIn(QStringLiteral("tester"), QStringLiteral("goldfish"));
        QVERIFY(!cookie.isEmpty() && cookie != session);
    } else if (variant == QLatin1String("no code")) {
        path = QStringLiteral("/play?server=1");
    } else if (variant == QLatin1String("logout")) {
        QCOMPARE(fetch(m_portal.url(QStringLiteral("/pc/logout.phtml")), session).status, 302);
    }
    const Response r = fetch(m_portal.url(path), cookie);
    QCOMPARE(r.status, status);
    QCOMPARE(text(r.body).contains(QStringLiteral("id=\"board\"")), status == 200);
}

void TestPortal::gamePage()
{
    const QByteArray session = logIn(QStringLiteral("tester"), QStringLiteral("goldfish"));
    const auto links =
        playLinks(fetch(m_portal.url(QStringLiteral("/pc/servers.phtml?game=cvln")), session).body);
    const Response r = fetch(m_portal.url(links.value(3)), session);
    QCOMPARE(r.status, 200);
    const QString html = text(r.body);
    QVERIFY(html.contains(QStringLiteral("<canvas id=\"board\"")));
    QVERIFY(html.contains(QStringLiteral("id=\"player-name\">tester<")));
    QVERIFY(html.contains(QStringLiteral("id=\"server-name\">烈焰三区<")));
    QVERIFY(html.contains(
        QStringLiteral("href=\"%1\" target=\"_blank\"").arg(m_portal.url("/pc/forum.phtml"))));
    QVERIFY(html.contains(QRegularExpression(QStringLiteral("<a id=\"help-link\" href=\"[^\"]+\">"
                                                            "<span[^>]*>[^<]*</span><span><b>"))));
    QVERIFY(html.contains(QRegularExpression(QStringLiteral("<a id=\"mute-link\"(?![^>]*href)"))));
    QVERIFY(html.contains(QStringLiteral("<iframe id=\"news-frame\" src=\"/play/news\"")));
    QCOMPARE(fetch(m_portal.url(QStringLiteral("/play/news"))).status, 200);
    QCOMPARE(fetch(m_portal.url(QStringLiteral("/pc/forum.phtml"))).status, 200);

    // Each showing carries a visit mark of its own, and the portal tells the last one.
    const QString visit = m_portal.stats().value(QStringLiteral("visit")).toString();
    QVERIFY(html.contains(QStringLiteral("data-visit=\"%1\"").arg(visit)));
    QCOMPARE(fetch(m_portal.url(links.value(3)), session).status, 200);
    const QString next = m_portal.stats().value(QStringLiteral("visit")).toString();
    QVERIFY(!next.isEmpty() && next != visit);
}

void TestPortal::trialGround()
{
    // Server 5's play address is the trial ground: the game's page of web-platform trials.
    const QByteArray session = logIn(QStringLiteral("player"), QStringLiteral("corvalin"));
    const auto links =
        playLinks(fetch(m_portal.url(QStringLiteral("/pc/servers.phtml?game=cvln")), session).body);
    QVERIFY(links.contains(5));
    const Response r = fetch(m_portal.url(links.value(5)), session);
    QCOMPARE(r.status, 200);
    const QString html = text(r.body);
    const QString code = QUrlQuery(QUrl(links.value(5))).queryItemValue("play_gamecode");
    QVERIFY(html.contains(QStringLiteral("data-code=\"%1\"").arg(code)));
    for (const char* id : {"fullscreen", "pointer-lock", "copy-code", "download-link",
                           "download-blob", "alert", "confirm", "prompt", "guard", "sound"})
        QVERIFY2(html.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(id))), id);
    QVERIFY(!html.contains(QStringLiteral("<canvas id=\"board\"")));
    QCOMPARE(fetch(m_portal.url(QStringLiteral("/static/arcade.js"))).status, 200);
    const Response file = fetch(m_portal.url(QStringLiteral("/play/arcade/scroll.txt")));
    QCOMPARE(file.status, 200);
    QVERIFY(!file.body.isEmpty());
}

void TestPortal::resumePage_data()
{
    QTest::addColumn<bool>("withSession");
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QJsonValue>("recorded");

    QTest::newRow("a mark") << true << QByteArray(R"({"visit":"0a1b"})")
                            << QJsonValue(QStringLiteral("0a1b"));
    QTest::newRow("no save") << true << QByteArray(R"({"visit":null})")
                             << QJsonValue(QJsonValue::Null);
    QTest::newRow("not a report") << true << QByteArray("visit=1") << QJsonValue(QJsonValue::Null);
    QTest::newRow("no session") << false << QByteArray(R"({"visit":"0a1b"})") << QJsonValue();
}

void TestPortal::resumePage()
{
    QFETCH(bool, withSession);
    QFETCH(QByteArray, report);
    QFETCH(QJsonValue, recorded);

    const QByteArray session =
        withSession ? logIn(QStringLiteral("tester"), QStringLiteral("goldfish")) : QByteArray();
    QCOMPARE(session.isEmpty(), !withSession);
    const QJsonObject before = m_portal.stats();
    const qint64 denied = before.value(QStringLiteral("denied")).toInteger();
    const QJsonArray resumed = before.value(QStringLiteral("resumed")).toArray();

    const Response page = fetch(m_portal.url(QStringLiteral("/play/resume")), session);
    QCOMPARE(page.status, withSession ? 200 : 403);
    QCOMPARE(text(page.body).contains(QStringLiteral("id=\"player-name\">tester<")), withSession);
    QCOMPARE(text(page.body).contains(QStringLiteral("localStorage.getItem(\"goldrun.visit\")")),
             withSession);

    const Response saved =
        fetch(m_portal.url(QStringLiteral("/play/resume/save")), session, report);
    QCOMPARE(saved.status, withSession ? 204 : 403);
    const QJsonObject after = m_portal.stats();
    QCOMPARE(after.value(QStringLiteral("denied")).toInteger(), denied + (withSession ? 0 : 2));
    QJsonArray expected = resumed;
    if (withSession)
        expected.append(recorded);
    QCOMPARE(after.value(QStringLiteral("resumed")).toArray(), expected);
}

void TestPortal::staticAssetsAreCacheable()
{
    for (const char* name :
         {"/static/game.js", "/static/game.css", "/static/portal.css", "/static/emblem.svg"}) {
        const Response r = fetch(m_portal.url(QString::fromLatin1(name)));
        QCOMPARE(r.status, 200);
        QVERIFY2(r.cacheControl.contains("max-age=86400"), name);
        QVERIFY(!r.body.isEmpty());
    }
    // Templates are not assets, and nothing outside the site folder is reachable.
    QCOMPARE(fetch(m_portal.url(QStringLiteral("/static/login.html"))).status, 404);
    QCOMPARE(fetch(m_portal.url(QStringLiteral("/static/..%2Fdemoportal.cpp"))).status, 404);
}

void TestPortal::versionEndpoint()
{
    Response r = fetch(
        m_portal.url(QStringLiteral("/update/getClientVersion.php?p=9211&g=corval&v=1.0.0.1")));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body.trimmed(), QByteArray("1.0.0.1"));
    r = fetch(m_portal.url(QStringLiteral("/update/getClientVersion.php?p=1&g=other&v=1")));
    QCOMPARE(r.status, 400);
}

void TestPortal::countsRequestsPerPath()
{
    const qint64 before = m_portal.requestCount(QStringLiteral("/play/help"));
    const qint64 totalBefore = m_portal.stats().value(QStringLiteral("total")).toInteger();
    fetch(m_portal.url(QStringLiteral("/play/help?x=1")));
    fetch(m_portal.url(QStringLiteral("/play/help?x=2")));
    QCOMPARE(m_portal.requestCount(QStringLiteral("/play/help")), before + 2);
    // Reading the counts is not counted.
    QCOMPARE(m_portal.stats().value(QStringLiteral("total")).toInteger(), totalBefore + 2);
    QCOMPARE(m_portal.requestCount(QStringLiteral("/__stats")), 0);
}

void TestPortal::refusesBadPort()
{
    QProcess p;
    p.start(builtBinary(QStringLiteral("corvalin-portal")), {QStringLiteral("port")});
    QVERIFY(hasEnded(p, 10000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(TestPortal)
#include "tst_portal.moc"
