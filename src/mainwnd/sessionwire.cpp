#include "mainwnd/sessionwire.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimeZone>
#include <QtEndian>

namespace {

QJsonObject cookieToJson(const QNetworkCookie& cookie)
{
    QJsonObject o{
        {QStringLiteral("name"), QString::fromLatin1(cookie.name().toBase64())},
        {QStringLiteral("value"), QString::fromLatin1(cookie.value().toBase64())},
        {QStringLiteral("domain"), cookie.domain()},
        {QStringLiteral("path"), cookie.path()},
        {QStringLiteral("secure"), cookie.isSecure()},
        {QStringLiteral("httpOnly"), cookie.isHttpOnly()},
        {QStringLiteral("sameSite"), int(cookie.sameSitePolicy())},
    };
    if (!cookie.isSessionCookie())
        o.insert(QStringLiteral("expires"), cookie.expirationDate().toMSecsSinceEpoch());
    return o;
}

std::optional<QNetworkCookie> cookieFromJson(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    const QByteArray name =
        QByteArray::fromBase64(o.value(QStringLiteral("name")).toString().toLatin1());
    const QString domain = o.value(QStringLiteral("domain")).toString();
    if (name.isEmpty() || domain.isEmpty())
        return std::nullopt;
    QNetworkCookie cookie(
        name, QByteArray::fromBase64(o.value(QStringLiteral("value")).toString().toLatin1()));
    cookie.setDomain(domain);
    cookie.setPath(o.value(QStringLiteral("path")).toString(QStringLiteral("/")));
    cookie.setSecure(o.value(QStringLiteral("secure")).toBool());
    cookie.setHttpOnly(o.value(QStringLiteral("httpOnly")).toBool());
    const int sameSite = o.value(QStringLiteral("sameSite")).toInt();
    if (sameSite >= int(QNetworkCookie::SameSite::Default) &&
        sameSite <= int(QNetworkCookie::SameSite::Strict))
        cookie.setSameSitePolicy(QNetworkCookie::SameSite(sameSite));
    if (o.contains(QStringLiteral("expires")))
        cookie.setExpirationDate(QDateTime::fromMSecsSinceEpoch(
            qint64(o.value(QStringLiteral("expires")).toDouble()), QTimeZone::utc()));
    return cookie;
}

// A display's name without its screen number, in letters, digits and '_': ":0.0" and ":0" name
// one server.
QString displayTag()
{
    QString display = qEnvironmentVariable("DISPLAY");
    const qsizetype colon = display.lastIndexOf(u':');
    if (const qsizetype dot = display.indexOf(u'.', colon < 0 ? 0 : colon); colon >= 0 && dot > 0)
        display.truncate(dot);
    QString tag;
    for (const QChar c : display)
        tag += c.unicode() < 128 && c.isLetterOrNumber() ? c : QChar(u'_');
    return tag.isEmpty() ? QStringLiteral("none") : tag;
}

} // namespace

bool sameWebOrigin(const QUrl& a, const QUrl& b)
{
    const QString scheme = a.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const int port = scheme == QLatin1String("https") ? 443 : 80;
    return a.isValid() && b.isValid() && scheme == b.scheme().toLower() && !a.host().isEmpty() &&
           a.host() == b.host() && a.port(port) == b.port(port);
}

namespace SessionWire {

QString socketName(GameWndHandle frame)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return runtime + QStringLiteral("/corvalin-session-%1-%2").arg(displayTag()).arg(frame);
}

QByteArray framed(const QJsonObject& object)
{
    const QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray message(4, '\0');
    qToBigEndian(quint32(payload.size()), message.data());
    return message + payload;
}

std::optional<QJsonObject> takeMessage(QByteArray& buffer, qsizetype limit, bool& tooLarge)
{
    tooLarge = false;
    if (buffer.size() < 4)
        return std::nullopt;
    const qsizetype length = qFromBigEndian<quint32>(buffer.constData());
    if (length > limit) {
        tooLarge = true;
        return std::nullopt;
    }
    if (buffer.size() < 4 + length)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(buffer.mid(4, length));
    buffer.remove(0, 4 + length);
    return document.object();
}

QJsonObject sessionToJson(const SharedSession& session)
{
    QJsonArray cookies;
    for (const QNetworkCookie& cookie : session.cookies)
        cookies.append(cookieToJson(cookie));
    QJsonObject answer{{QStringLiteral("cookies"), cookies}};
    if (!session.storageOrigin.isEmpty()) {
        QJsonArray items;
        for (const auto& [key, value] : session.storage)
            items.append(QJsonArray{key, value});
        answer.insert(QStringLiteral("storage"),
                      QJsonObject{{QStringLiteral("origin"), session.storageOrigin},
                                  {QStringLiteral("items"), items}});
    }
    return answer;
}

void takeStorage(SharedSession& session, const QJsonObject& storage, const QUrl& gameUrl)
{
    const QString origin = storage.value(QStringLiteral("origin")).toString();
    if (!sameWebOrigin(QUrl(origin), gameUrl))
        return;
    session.storageOrigin = origin;
    for (const QJsonValue& item : storage.value(QStringLiteral("items")).toArray()) {
        const QJsonArray pair = item.toArray();
        if (pair.size() == 2 && pair.at(0).isString() && pair.at(1).isString())
            session.storage.append({pair.at(0).toString(), pair.at(1).toString()});
    }
}

SharedSession sessionFromJson(const QJsonObject& answer, const QUrl& gameUrl)
{
    SharedSession session;
    for (const QJsonValue& value : answer.value(QStringLiteral("cookies")).toArray()) {
        if (const auto cookie = cookieFromJson(value))
            session.cookies.append(*cookie);
    }
    takeStorage(session, answer.value(QStringLiteral("storage")).toObject(), gameUrl);
    return session;
}

} // namespace SessionWire
