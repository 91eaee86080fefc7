#pragma once

#include "httpglue.h"

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QJsonArray>
#include <QMap>
#include <QString>

class QHttpServerRequest;

// The maker's web site in miniature: login form, session cookie, server list, game page behind a
// play code, static assets and the update server's version endpoint. Loopback only.
// GET /__stats reports how many requests each path received (tests read it).
class DemoPortal final
{
public:
    DemoPortal();

    // Listens on 127.0.0.1:port (0: any free port). Returns the bound port, 0 on failure.
    quint16 listen(quint16 port);

private:
    using Reply = HttpReply;

    struct PlayCode
    {
        QByteArray session;
        int server = 0;
    };

    Reply handle(const QHttpServerRequest& request);
    Reply loginPage(const QString& error, const QString& userName) const;
    Reply login(const QHttpServerRequest& request);
    Reply serverList(const QByteArray& session);
    Reply play(const QHttpServerRequest& request, const QByteArray& session);
    Reply resume(const QByteArray& session);
    Reply resumeSave(const QHttpServerRequest& request, const QByteArray& session);
    Reply staticAsset(const QString& name) const;
    Reply versionEndpoint(const QHttpServerRequest& request) const;
    Reply stats() const;

    QByteArray sessionOf(const QHttpServerRequest& request) const;

    QHttpServer m_server;
    QHash<QByteArray, QString> m_sessions; // cookie value -> account name
    QHash<QString, PlayCode> m_playCodes;
    QMap<QString, qint64> m_requestCounts; // path -> requests served
    qint64 m_denied = 0;                   // game requests refused: no session, or not its code
    QByteArray m_lastVisit;                // the visit mark of the game page served last
    QString m_lastPlay; // path and query of the play address served last
    QJsonArray m_resumed;                  // what each resume page found in its local save
};
