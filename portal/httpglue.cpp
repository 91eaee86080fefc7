/*
 * Hands each request no route has claimed to one handler and turns its plain reply into a Qt HTTP
 * response. Two builds of the same functions exist, picked by Qt version, so a change to one
 * belongs in the other. The handler runs inside the server's callback, and its reply is written
 * before that callback returns.
 */
#include "httpglue.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QTcpServer>

#include <utility>

namespace {

QHttpServerResponder::StatusCode statusOf(const HttpReply& reply)
{
    return static_cast<QHttpServerResponder::StatusCode>(reply.status);
}

} // namespace

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)

void answerEveryRequest(QHttpServer& server, HttpHandler handler)
{
    server.setMissingHandler(
        &server, [handler = std::move(handler)](const QHttpServerRequest& request,
                                                QHttpServerResponder& responder) {
            const HttpReply reply = handler(request);
            QHttpHeaders headers;
            headers.append(QHttpHeaders::WellKnownHeader::ContentType, reply.mimeType);
            // Appending keeps repeated names apart: two Set-Cookie entries go out as two headers.
            for (const auto& [name, value] : reply.headers)
                headers.append(name, value);
            responder.write(reply.body, headers, statusOf(reply));
        });
}

QByteArrayList headerValues(const QHttpServerRequest& request, QByteArrayView name)
{
    return request.headers().values(name);
}

#else

void answerEveryRequest(QHttpServer& server, HttpHandler handler)
{
    server.setMissingHandler([handler = std::move(handler)](const QHttpServerRequest& request,
                                                            QHttpServerResponder&& responder) {
        const HttpReply reply = handler(request);
        QHttpServerResponse response(reply.mimeType, reply.body, statusOf(reply));
        for (const auto& [name, value] : reply.headers)
            response.addHeader(name, value);
        // Writing consumes the responder, so each request gets exactly one answer.
        response.write(std::move(responder));
    });
}

QByteArrayList headerValues(const QHttpServerRequest& request, QByteArrayView name)
{
    QByteArrayList values;
    for (const auto& [key, value] : request.headers()) {
        // Header names ignore case, so "cookie" finds "Cookie"; without a match the list stays
        // empty.
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values;
}

#endif

quint16 listenOnLoopback(QHttpServer& server, quint16 port)
{
    // Both versions take a server socket that already listens.
    auto* socket = new QTcpServer(&server);
    if (!socket->listen(QHostAddress::LocalHost, port)) {
        // Otherwise the failed socket would linger as the server's child until the server goes.
        delete socket;
        return 0;
    }
    server.bind(socket);
    // With port 0 the system picks one, so the number is read back from the socket.
    return socket->serverPort();
}
