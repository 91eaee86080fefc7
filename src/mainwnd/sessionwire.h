#pragma once

#include "mainwnd/gamechildlink.h"

#include <QJsonObject>
#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// The player's session as a game window of another process needs it: the cookies of the client's
// browser profile (the login's HttpOnly session cookie among them) and the local storage of the
// game's origin.
struct SharedSession
{
    QList<QNetworkCookie> cookies;
    QString storageOrigin; // as the page reports it ("http://host:port"); empty: no storage
    QList<std::pair<QString, QString>> storage; // that origin's localStorage items
};

// Whether both addresses are http or https addresses of the same origin.
bool sameWebOrigin(const QUrl& a, const QUrl& b);

// What frame and game window say to each other over the frame's session socket: one request
// {"game": address} and one answer {"cookies": [...], "storage": {"origin", "items"}}, each a
// 4-byte big-endian length followed by that many bytes of JSON.
namespace SessionWire {

constexpr qsizetype kMaxRequestBytes = 64 * 1024;
constexpr qsizetype kMaxAnswerBytes = 64 * 1024 * 1024;

// The socket through which frame `frame` serves its session; empty without a runtime folder.
QString socketName(GameWndHandle frame);

QByteArray framed(const QJsonObject& object);

// The next whole message from `buffer` (taken out of it); nullopt while it is still incomplete.
// `tooLarge` is set when the announced length passes `limit`.
std::optional<QJsonObject> takeMessage(QByteArray& buffer, qsizetype limit, bool& tooLarge);

QJsonObject sessionToJson(const SharedSession& session);
SharedSession sessionFromJson(const QJsonObject& answer, const QUrl& gameUrl);

// The storage snapshot a page script reported, when it is of the origin of `gameUrl`.
void takeStorage(SharedSession& session, const QJsonObject& storage, const QUrl& gameUrl);

} // namespace SessionWire
