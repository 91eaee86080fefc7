#include "demoportal.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>
#include <array>

namespace {

constexpr char kSessionCookie[] = "CVSESSID";
constexpr int kSessionSeconds = 7 * 24 * 3600;
const QString kLoginPath = QStringLiteral("/pc/index.phtml?game=cvln");
const QString kServersPath = QStringLiteral("/pc/servers.phtml?game=cvln");

// Demo accounts; listed in README.md. This server only ever listens on loopback.
struct Account
{
    const char* name;
    const char* password;
    const char* title;
};
constexpr std::array<Account, 2> kAccounts{{
    {"player", "corvalin", "金翼骑士"},
    {"tester", "goldfish", "试炼者"},
}};

struct ServerInfo
{
    int number;
    const char* name;
    const char* state;
    const char* stateClass;
};
constexpr std::array<ServerInfo, 5> kServers{{
    {1, "金鳞一区", "火爆", "hot"},
    {2, "苍穹二区", "流畅", "ok"},
    {3, "烈焰三区", "新服", "new"},
    {4, "暗夜四区", "维护中", "down"},
    // The trial ground: a page that asks its browser for what modern web games use.
    {5, "试炼场", "试玩", "new"},
}};
constexpr int kTrialGround = 5;

const ServerInfo* findServer(int number)
{
    for (const ServerInfo& s : kServers) {
        if (s.number == number)
            return &s;
    }
    return nullptr;
}

QByteArray randomToken()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex();
}

QByteArray readSite(const QString& name)
{
    QFile file(QStringLiteral(":/site/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills {{key}} placeholders; values are inserted as given (escape them first).
QByteArray render(const QString& templateName, const QHash<QString, QString>& values)
{
    QString text = QString::fromUtf8(readSite(templateName));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text.replace(QStringLiteral("{{") + it.key() + QStringLiteral("}}"), it.value());
    return text.toUtf8();
}

QByteArray page(const QString& title, const QString& content)
{
    return render(QStringLiteral("layout.html"), {{QStringLiteral("title"), title.toHtmlEscaped()},
                                                  {QStringLiteral("content"), content}});
}

QString formValue(const QUrlQuery& form, const QString& key)
{
    return form.queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

DemoPortal::DemoPortal()
{
    // Every request goes through one dispatcher, so each path is counted exactly once.
    answerEveryRequest(m_server,
                       [this](const QHttpServerRequest& request) { return handle(request); });
}

quint16 DemoPortal::listen(quint16 port)
{
    return listenOnLoopback(m_server, port);
}

QByteArray DemoPortal::sessionOf(const QHttpServerRequest& request) const
{
    for (const QByteArray& value : headerValues(request, "cookie")) {
        for (const QByteArray& part : value.split(';')) {
            const QByteArray item = part.trimmed();
            const qsizetype eq = item.indexOf('=');
            if (eq > 0 && item.left(eq) == kSessionCookie) {
                const QByteArray token = item.mid(eq + 1);
                if (m_sessions.contains(token))
                    return token;
            }
        }
    }
    return {};
}

DemoPortal::Reply DemoPortal::handle(const QHttpServerRequest& request)
{
    const QString path = request.url().path();
    if (path != QLatin1String("/__stats"))
        ++m_requestCounts[path];

    const bool isGet = request.method() == QHttpServerRequest::Method::Get ||
                       request.method() == QHttpServerRequest::Method::Head;
    const QByteArray session = sessionOf(request);
    auto redirect = [](const QString& to) {
        Reply r;
        r.status = 302;
        r.addHeader("Location", to.toUtf8());
        return r;
    };

    if (path == QLatin1String("/") && isGet)
        return redirect(kLoginPath);
    if (path == QLatin1String("/pc/index.phtml") && isGet)
        return session.isEmpty() ? loginPage({}, {}) : redirect(kServersPath);
    if (path == QLatin1String("/pc/login.phtml")) {
        if (request.method() == QHttpServerRequest::Method::Post)
            return login(request);
        return redirect(kLoginPath);
    }
    if (path == QLatin1String("/pc/servers.phtml") && isGet)
        return session.isEmpty() ? redirect(kLoginPath) : serverList(session);
    if (path == QLatin1String("/pc/logout.phtml") && isGet) {
        m_sessions.remove(session);
        Reply r = redirect(kLoginPath);
        r.addHeader("Set-Cookie", QByteArray(kSessionCookie) + "=; Path=/; Max-Age=0");
        return r;
    }
    if (path == QLatin1String("/pc/forum.phtml") && isGet)
        return {200,
                "text/html; charset=utf-8",
                page(QStringLiteral("官方论坛"),
                     QString::fromUtf8(readSite(QStringLiteral("forum.html")))),
                {}};
    if (path == QLatin1String("/pc/storm.phtml") && isGet) {
        // A page that misbehaves: its script asks for new windows, n of them (3000 unless given),
        // once the page has loaded; a link and a button ask for them as a player would.
        bool given = false;
        const int count =
            QUrlQuery(request.url()).queryItemValue(QStringLiteral("n")).toInt(&given);
        const QString forum =
            QStringLiteral("http://127.0.0.1:%1/pc/forum.phtml").arg(request.url().port(80));
        const QByteArray content = render(
            QStringLiteral("storm.html"),
            {{QStringLiteral("count"), QString::number(given ? qBound(0, count, 100000) : 3000)},
             {QStringLiteral("forum"), forum}});
        return {200,
                "text/html; charset=utf-8",
                page(QStringLiteral("限时活动"), QString::fromUtf8(content)),
                {}};
    }
    if (path == QLatin1String("/play") && isGet)
        return play(request, session);
    if (path == QLatin1String("/play/started") &&
        request.method() == QHttpServerRequest::Method::Post) {
        Reply r;
        r.status = session.isEmpty() ? 403 : 204;
        r.addHeader("Cache-Control", "no-store");
        if (session.isEmpty())
            ++m_denied;
        return r;
    }
    if (path == QLatin1String("/play/resume") && isGet)
        return resume(session);
    if (path == QLatin1String("/play/resume/save") &&
        request.method() == QHttpServerRequest::Method::Post)
        return resumeSave(request, session);
    // What the game's scripts report (keys that reached the page, the heartbeat, the zoom,
    // notifications, focus and layout): only counted, above.
    static const QLatin1String kReports[] = {
        QLatin1String("/play/key/"), QLatin1String("/play/zoom/"), QLatin1String("/play/notice/"),
        QLatin1String("/play/report/")};
    const bool report = path == QLatin1String("/play/heartbeat") ||
                        std::any_of(std::begin(kReports), std::end(kReports),
                                    [&](QLatin1String prefix) { return path.startsWith(prefix); });
    if (report && request.method() == QHttpServerRequest::Method::Post) {
        Reply r;
        r.status = 204;
        r.addHeader("Cache-Control", "no-store");
        return r;
    }
    if (path == QLatin1String("/play/news") && isGet)
        return news();
    if (path == QLatin1String("/play/arcade/scroll.txt") && isGet) {
        Reply r{200, "text/plain; charset=utf-8", QByteArrayLiteral("金鳞一区 战报\n"), {}};
        r.addHeader("Cache-Control", "no-store");
        return r;
    }
    if (path == QLatin1String("/play/help") && isGet)
        return {200,
                "text/html; charset=utf-8",
                page(QStringLiteral("新手帮助"),
                     QString::fromUtf8(readSite(QStringLiteral("help.html")))),
                {}};
    if (path.startsWith(QLatin1String("/static/")) && isGet)
        return staticAsset(path.mid(8));
    if (path == QLatin1String("/update/getClientVersion.php") && isGet)
        return versionEndpoint(request);
    if (path == QLatin1String("/__stats") && isGet)
        return stats();

    Reply notFound;
    notFound.status = 404;
    notFound.body = page(QStringLiteral("页面不存在"),
                         QStringLiteral("<section class=\"panel\"><h1>404</h1>"
                                        "<p>您访问的页面不存在。</p>"
                                        "<p><a class=\"button\" href=\"%1\">返回首页</a></p>"
                                        "</section>")
                             .arg(kLoginPath));
    return notFound;
}

DemoPortal::Reply DemoPortal::loginPage(const QString& error, const QString& userName) const
{
    const QString errorBlock = error.isEmpty()
                                   ? QString()
                                   : QStringLiteral("<p class=\"error\" id=\"login-error\">%1</p>")
                                         .arg(error.toHtmlEscaped());
    const QByteArray content = render(QStringLiteral("login.html"),
                                      {{QStringLiteral("error"), errorBlock},
                                       {QStringLiteral("username"), userName.toHtmlEscaped()}});
    Reply r;
    r.body = page(QStringLiteral("《Corvalin》官方登录"), QString::fromUtf8(content));
    return r;
}

DemoPortal::Reply DemoPortal::login(const QHttpServerRequest& request)
{
    // application/x-www-form-urlencoded: '+' stands for a space.
    QByteArray body = request.body();
    body.replace('+', ' ');
    const QUrlQuery form(QString::fromUtf8(body));
    const QString name = formValue(form, QStringLiteral("username")).trimmed();
    const QString password = formValue(form, QStringLiteral("password"));

    for (const Account& account : kAccounts) {
        if (name == QLatin1String(account.name) && password == QLatin1String(account.password)) {
            const QByteArray token = randomToken();
            m_sessions.insert(token, name);
            Reply r;
            r.status = 302;
            r.addHeader("Location", kServersPath.toUtf8());
            r.addHeader("Set-Cookie",
                        QByteArray(kSessionCookie) + '=' + token + "; Path=/; Max-Age=" +
                            QByteArray::number(kSessionSeconds) + "; HttpOnly; SameSite=Lax");
            return r;
        }
    }
    const QString error = name.isEmpty() || password.isEmpty()
                              ? QStringLiteral("请输入账号和密码。")
                              : QStringLiteral("账号或密码错误，请重新输入。");
    return loginPage(error, name);
}

DemoPortal::Reply DemoPortal::serverList(const QByteArray& session)
{
    const QString account = m_sessions.value(session);
    QString cards;
    for (const ServerInfo& server : kServers) {
        const QString name = QString::fromUtf8(server.name);
        const QString state = QString::fromUtf8(server.state);
        if (QLatin1String(server.stateClass) == QLatin1String("down")) {
            cards += QStringLiteral("<li class=\"server down\"><span class=\"num\">%1</span>"
                                    "<span class=\"name\">%2</span>"
                                    "<span class=\"state down\">%3</span></li>")
                         .arg(server.number)
                         .arg(name, state);
            continue;
        }
        // A fresh play code for every entry on every showing; it only works for this session.
        const QString code = QString::fromLatin1(randomToken());
        m_playCodes.insert(code, {session, server.number});
        cards += QStringLiteral("<li class=\"server\"><a id=\"server-%1\" "
                                "href=\"/play?play_gamecode=%2&amp;server=%1\">"
                                "<span class=\"num\">%1</span><span class=\"name\">%3</span>"
                                "<span class=\"state %4\">%5</span>"
                                "<span class=\"enter\">进入游戏</span></a></li>")
                     .arg(server.number)
                     .arg(code, name, QLatin1String(server.stateClass), state);
    }
    const QByteArray content = render(
        QStringLiteral("servers.html"),
        {{QStringLiteral("account"), account.toHtmlEscaped()}, {QStringLiteral("servers"), cards}});
    Reply r;
    r.body = page(QStringLiteral("选择服务器"), QString::fromUtf8(content));
    return r;
}

DemoPortal::Reply DemoPortal::play(const QHttpServerRequest& request, const QByteArray& session)
{
    const QUrlQuery query(request.url());
    const QString code = query.queryItemValue(QStringLiteral("play_gamecode"));
    const int serverNumber = query.queryItemValue(QStringLiteral("server")).toInt();
    const auto it = m_playCodes.constFind(code);
    const ServerInfo* server = findServer(serverNumber);
    if (session.isEmpty() || it == m_playCodes.cend() || it->session != session ||
        it->server != serverNumber || server == nullptr) {
        ++m_denied;
        Reply denied;
        denied.status = 403;
        denied.body = page(QStringLiteral("无法进入游戏"),
                           QString::fromUtf8(render(QStringLiteral("denied.html"),
                                                    {{QStringLiteral("login"), kLoginPath}})));
        return denied;
    }

    m_lastPlay = request.url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    const QString account = m_sessions.value(session);
    QString title;
    for (const Account& a : kAccounts) {
        if (account == QLatin1String(a.name))
            title = QString::fromUtf8(a.title);
    }
    const QString forum =
        QStringLiteral("http://127.0.0.1:%1/pc/forum.phtml").arg(request.url().port(80));
    // Every showing gets a mark of its own, which the page keeps in its local save: shorter than
    // the 32 hex digits of the client's own tokens, which must never show in a page.
    m_lastVisit = randomToken().left(12);
    Reply r;
    r.body = render(server->number == kTrialGround ? QStringLiteral("arcade.html")
                                                   : QStringLiteral("game.html"),
                    {{QStringLiteral("player"), account.toHtmlEscaped()},
                     {QStringLiteral("code"), code.toHtmlEscaped()},
                     {QStringLiteral("visit"), QString::fromLatin1(m_lastVisit)},
                     {QStringLiteral("title"), title.toHtmlEscaped()},
                     {QStringLiteral("server"), QString::fromUtf8(server->name).toHtmlEscaped()},
                     {QStringLiteral("servernum"), QString::number(server->number)},
                     {QStringLiteral("forum"), forum}});
    return r;
}

DemoPortal::Reply DemoPortal::resume(const QByteArray& session)
{
    if (session.isEmpty()) {
        ++m_denied;
        Reply denied;
        denied.status = 403;
        denied.body = page(QStringLiteral("无法继续游戏"),
                           QString::fromUtf8(render(QStringLiteral("denied.html"),
                                                    {{QStringLiteral("login"), kLoginPath}})));
        return denied;
    }
    const QByteArray content =
        render(QStringLiteral("resume.html"),
               {{QStringLiteral("player"), m_sessions.value(session).toHtmlEscaped()}});
    Reply r;
    r.addHeader("Cache-Control", "no-store");
    r.body = page(QStringLiteral("继续游戏"), QString::fromUtf8(content));
    return r;
}

DemoPortal::Reply DemoPortal::resumeSave(const QHttpServerRequest& request,
                                         const QByteArray& session)
{
    Reply r;
    r.addHeader("Cache-Control", "no-store");
    if (session.isEmpty()) {
        ++m_denied;
        r.status = 403;
        return r;
    }
    // {"visit": <the mark found, or null>}
    const QJsonValue visit = QJsonDocument::fromJson(request.body()).object().value("visit");
    m_resumed.append(visit.isString() ? visit : QJsonValue(QJsonValue::Null));
    r.status = 204;
    return r;
}

DemoPortal::Reply DemoPortal::news() const
{
    QByteArray body = readSite(QStringLiteral("news.html"));
    // A partner's frame in the announcements, from another site.
    const QString partner = qEnvironmentVariable("CORVALIN_PORTAL_PARTNER");
    if (QUrl(partner).scheme().startsWith(QLatin1String("http"))) {
        const QByteArray frame = "<iframe id=\"partner-frame\" src=\"" +
                                 partner.toHtmlEscaped().toUtf8() + "\"></iframe>\n</body>";
        body.replace("</body>", frame);
    }
    return {200, "text/html; charset=utf-8", body, {}};
}

DemoPortal::Reply DemoPortal::staticAsset(const QString& name) const
{
    static const QHash<QString, QByteArray> kTypes{
        {QStringLiteral("css"), "text/css; charset=utf-8"},
        {QStringLiteral("js"), "application/javascript; charset=utf-8"},
        {QStringLiteral("svg"), "image/svg+xml"},
    };
    const QByteArray type = kTypes.value(name.section(u'.', -1));
    const QByteArray data = name.contains(u'/') || type.isEmpty() ? QByteArray() : readSite(name);
    if (data.isEmpty()) {
        Reply missing;
        missing.status = 404;
        missing.mimeType = "text/plain; charset=utf-8";
        missing.body = "not found\n";
        return missing;
    }
    Reply r;
    r.mimeType = type;
    r.body = data;
    r.addHeader("Cache-Control", "public, max-age=86400");
    return r;
}

DemoPortal::Reply DemoPortal::versionEndpoint(const QHttpServerRequest& request) const
{
    const QUrlQuery query(request.url());
    Reply r;
    r.mimeType = "text/plain; charset=utf-8";
    r.addHeader("Cache-Control", "no-store");
    if (query.queryItemValue(QStringLiteral("p")) != QLatin1String("9211") ||
        query.queryItemValue(QStringLiteral("g")) != QLatin1String("corval")) {
        r.status = 400;
        r.body = "unknown product\n";
        return r;
    }
    // The newest client version on offer; the client only records this address.
    r.body = "1.0.0.1\n";
    return r;
}

DemoPortal::Reply DemoPortal::stats() const
{
    QJsonObject counts;
    qint64 total = 0;
    for (auto it = m_requestCounts.cbegin(); it != m_requestCounts.cend(); ++it) {
        counts.insert(it.key(), it.value());
        total += it.value();
    }
    Reply r;
    r.mimeType = "application/json";
    r.addHeader("Cache-Control", "no-store");
    r.body = QJsonDocument(QJsonObject{{QStringLiteral("paths"), counts},
                                       {QStringLiteral("total"), total},
                                       {QStringLiteral("denied"), m_denied},
                                       {QStringLiteral("visit"), QString::fromLatin1(m_lastVisit)},
                                       {QStringLiteral("lastPlay"), m_lastPlay},
                                       {QStringLiteral("resumed"), m_resumed}})
                 .toJson(QJsonDocument::Compact);
    return r;
}
