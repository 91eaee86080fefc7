/*
 * Checks httpGetText over real loopback connections against a server that sends prepared bytes.
 * The server shares the test's thread, so its handlers run only while httpGetText itself processes
 * events. Status codes, the length limit, the request line and addresses that cannot be reached
 * are covered.
 */
#include "install/httpget.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// Answers every request on loopback with one fixed raw HTTP response, then closes.
class OneAnswerServer final : public QObject
{
public:
    explicit OneAnswerServer(QByteArray response)
        : m_response(std::move(response))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A request may arrive in pieces, so they are collected until the blank line that
                // ends the headers.
                m_request += socket->readAll();
                if (!m_request.contains("\r\n\r\n"))
                    return;
                socket->write(m_response);
                // Closes only after the pending response bytes are written.
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
        // Without a port the system picks a free one, which url() reads back.
        m_server.listen(QHostAddress::LocalHost);
    }

    QString url(const QString& path) const
    {
        // The path goes in last, so a percent sign in it is not taken for a placeholder.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    const QByteArray& request() const { return m_request; }

private:
    QTcpServer m_server;
    QByteArray m_response;
    QByteArray m_request;
};

QByteArray response(int status, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) +
           " X\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

class TestHttpGet final : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void unreachable();
};

void TestHttpGet::answers_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ok") << response(200, "notified") << "notified";
    QTest::newRow("redirect status below 400 is read") << response(399, "odd") << "odd";
    QTest::newRow("not found") << response(404, "missing page") << "";
    QTest::newRow("server error") << response(500, "oops") << "";
    // Of 1023 + 4 = 1027 bytes the first 1023 are kept, so no "b" may appear.
    QTest::newRow("long answer cut to the buffer")
        << response(200, QByteArray(1023, 'a') + "bbbb") << QString(1023, u'a');
}

void TestHttpGet::answers()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, expected);
    OneAnswerServer server(raw);
    QCOMPARE(httpGetText(server.url("/notify?x=1")), expected);
    QVERIFY(server.request().startsWith("GET /notify?x=1 HTTP/1.1\r\n"));
}

void TestHttpGet::unreachable()
{
    // A port that was just free: nobody listens there.
    quint16 port = 0;
    {
        // Destroyed at the end of the block, which frees the port again.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    QCOMPARE(httpGetText(QStringLiteral("http://127.0.0.1:%1/").arg(port)), QString());
    QCOMPARE(httpGetText(QString()), QString());
    QCOMPARE(httpGetText("not a url at all"), QString());
}

QTEST_GUILESS_MAIN(TestHttpGet)
#include "tst_httpget.moc"
