#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <functional>

class QHttpServer;
class QHttpServerRequest;

// Qt HTTP Server's handlers, responses, headers and listening changed between Qt 6.4 and 6.8;
// the portal reaches them only through these few functions, so that difference lives here alone.

struct HttpReply
{
    int status = 200;
    QByteArray mimeType = "text/html; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    void addHeader(const QByteArray& name, const QByteArray& value)
    {
        headers.append(qMakePair(name, value));
    }
};

using HttpHandler = std::function<HttpReply(const QHttpServerRequest&)>;

// Every request the server gets, whatever its path or method, is answered by `handler`.
void answerEveryRequest(QHttpServer& server, HttpHandler handler);

// Listens on 127.0.0.1:port (0: any free port). Returns the bound port, 0 on failure.
quint16 listenOnLoopback(QHttpServer& server, quint16 port);

// The values of every header of the request named `name` (case-insensitive), in order.
QByteArrayList headerValues(const QHttpServerRequest& request, QByteArrayView name);
