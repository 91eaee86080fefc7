/*
 * Checks HttpGet against a small server inside the test process: a good answer's body comes back
 * as text, an error status or a failed connection as an empty string. The server runs in the
 * test's own thread, so it accepts and reads only while a test handles events. response() builds
 * the raw bytes to send, and fetched() follows one GET to its end, turning a missing or repeated
 * finish into a text that no test expects.
 */
#include "install/httpget.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// Answers every request on loopback with one fixed raw HTTP response, then closes; a held server
// answers only once released.
class OneAnswerServer final : public QObject
{
public:
    explicit OneAnswerServer(QByteArray response, bool held = false)
        : m_response(std::move(response))
        , m_held(held)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A request may arrive in pieces, so they are collected until answer() finds the
                // blank line that ends the headers.
                m_request += socket->readAll();
                m_socket = socket;
                if (!m_held)
                    answer();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
        // No port is given, so the system picks a free one, which url() reads back.
        m_server.listen(QHostAddress::LocalHost);
    }

    // Whether the whole request is in (and answered, unless held).
    bool asked() const { return m_request.contains("\r\n\r\n"); }
    void release()
    {
        // Cleared first, so that a request still incomplete now is answered by the read that
        // completes it.
        m_held = false;
        answer();
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    const QByteArray& request() const { return m_request; }

private:
    void answer()
    {
        if (!asked() || !m_socket)
            return;
        m_socket->write(m_response);
        // Closes only after the written bytes have gone out.
        m_socket->disconnectFromHost();
        m_socket = nullptr;
    }

    QTcpServer m_server;
    QByteArray m_response;
    bool m_held = false;
    QByteArray m_request;
    // The socket deletes itself once disconnected; QPointer then turns null and answer() does
    // nothing.
    QPointer<QTcpSocket> m_socket;
};

QByteArray response(int status, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) +
           " X\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// The text one GET ends with; checks that it ends once, with text() saying the same.
QString fetched(const QString& url)
{
    HttpGet get(url);
    // The spy misses a signal sent from HttpGet's constructor, so even a bad URL must be reported
    // later, from the event loop.
    QSignalSpy finished(&get, &HttpGet::finished);
    if (!finished.wait(40000))
        return QStringLiteral("(no answer)");
    // Once only.
    QTest::qWait(0);
    // A single finish whose text differs from text() also lands here and reads "(1 ends)".
    if (finished.size() != 1 || !get.isFinished() ||
        finished.first().first().toString() != get.text())
        return QStringLiteral("(%1 ends)").arg(finished.size());
    return get.text();
}

} // namespace

class TestHttpGet final : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void unreachable();
    void callerGoesOnMeanwhile();
};

void TestHttpGet::answers_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ok") << response(200, "notified") << "notified";
    QTest::newRow("redirect status below 400 is read") << response(399, "odd") << "odd";
    QTest::newRow("not found") << response(404, "missing page") << "";
    QTest::newRow("server error") << response(500, "oops") << "";
    // The body has 1023 + 4 = 1027 bytes; the text must stop after 1023, so no b comes through.
    QTest::newRow("long answer cut to the buffer")
        << response(200, QByteArray(1023, 'a') + "bbbb") << QString(1023, u'a');
}

void TestHttpGet::answers()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, expected);
    OneAnswerServer server(raw);
    QCOMPARE(fetched(server.url("/notify?x=1")), expected);
    QVERIFY(server.request().startsWith("GET /notify?x=1 HTTP/1.1\r\n"));
}

void TestHttpGet::unreachable()
{
    // A port that was just free: nobody listens there.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    // The probe is closed by now, so the connection is refused. An empty result also proves that
    // the GET finished, since fetched() returns "(no answer)" otherwise.
    QCOMPARE(fetched(QStringLiteral("http://127.0.0.1:%1/").arg(port)), QString());
    QCOMPARE(fetched(QString()), QString());
    QCOMPARE(fetched("not a url at all"), QString());
}

void TestHttpGet::callerGoesOnMeanwhile()
{
    // The server holds its answer until the caller, whose events go on being handled, lets it go.
    OneAnswerServer server(response(200, "late"), true);
    HttpGet get(server.url("/notify"));
    QSignalSpy finished(&get, &HttpGet::finished);
    QVERIFY(!get.isFinished());
    // Handles events while it waits, which lets the server take the request in; the GET must still
    // be open afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(server.asked(), 10000);
    QVERIFY(!get.isFinished());
    QCOMPARE(finished.size(), 0);
    server.release();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toString(), QStringLiteral("late"));
}

QTEST_GUILESS_MAIN(TestHttpGet)
#include "tst_httpget.moc"
