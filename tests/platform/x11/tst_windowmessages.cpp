#include "platform/x11/windowmessages.h"
#include "support/processwait.h"
#include "support/replywait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstring>

using Platform::WindowId;
using Platform::WindowMessage;
using Platform::WindowMessages;
using Status = WindowMessages::Status;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(WindowMessage)

namespace {

// A window-peer process (see windowpeer_main.cpp) and what it printed.
class Peer final
{
public:
    ~Peer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool start()
    {
        m_process.start(QStringLiteral(PEER_PATH), QStringList());
        if (!QTest::qWaitFor([this] { return !line("window ").isEmpty(); }, 20000))
            return false;
        m_window = line("window ").toUInt();
        return m_window != 0;
    }

    WindowId window() const { return m_window; }
    QProcess& process() { return m_process; }

    QStringList lines()
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output.split(u'\n', Qt::SkipEmptyParts);
    }

    // The rest of the first line that starts with `prefix`, or empty.
    QString line(const char* prefix)
    {
        for (const QString& l : lines()) {
            if (l.startsWith(QLatin1String(prefix)))
                return l.mid(int(std::strlen(prefix)));
        }
        return {};
    }

private:
    QProcess m_process;
    QString m_output;
    WindowId m_window = 0;
};

QByteArray words(std::initializer_list<quint32> values)
{
    QByteArray bytes;
    for (quint32 v : values)
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return bytes;
}

WindowMessage message(WindowMessage::Kind kind, quint32 serial, quint32 number, quint32 w,
                      quint32 l, WindowId replyTo, qint32 result)
{
    WindowMessage m;
    m.kind = kind;
    m.serial = serial;
    m.number = number;
    m.param1 = w;
    m.param2 = l;
    m.replyTo = replyTo;
    m.result = result;
    return m;
}

// A window of a program that takes window messages and never gets to them: its connection
// selects them and nobody reads it.
class SilentWindow final
{
public:
    SilentWindow()
    {
        if (!m_connection.isValid())
            return;
        xcb_connection_t* c = m_connection.get();
        m_window = xcb_generate_id(c);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const quint32 mask = XCB_EVENT_MASK_BUTTON_5_MOTION; // what message listeners select
        xcb_create_window(c, 0, m_window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        Platform::syncConnection(c);
    }
    WindowId window() const { return m_window; }

private:
    Platform::XConnection m_connection;
    WindowId m_window = 0;
};

} // namespace

class TestWindowMessages final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void roundTrip_data();
    void roundTrip();
    void rejects_data();
    void rejects();
    void decoderTakesAnyBytes();

    void sendReturnsAtOnceAndTheAnswerArrivesLater();
    void postedMessagesKeepOrderAndNeverWait();
    void concurrentSendsGetTheirOwnAnswers();
    void messageReadByAnotherRoundTripIsHandled();
    void senderAnswersWhileItWaits();
    void twoWindowsSendToEachOtherAtOnce();
    void sendToAServedWindowKeepsItServed();
    void sendToAWindowThatIsGone_data();
    void sendToAWindowThatIsGone();

private:
    WindowMessages* m_messages = nullptr;
};

void TestWindowMessages::initTestCase()
{
    m_messages = WindowMessages::application();
    QVERIFY(m_messages && m_messages->isValid());
}

void TestWindowMessages::roundTrip_data()
{
    using K = WindowMessage::Kind;
    QTest::addColumn<WindowMessage>("message");
    QTest::newRow("posted") << message(K::Post, 0, 3026, 0, 0, 0, 0);
    QTest::newRow("posted, full parameters")
        << message(K::Post, 0, 0xffffffff, 0xffffffff, 0xfffffffe, 0, 0);
    QTest::newRow("sent") << message(K::Send, 7, 3025, 0x1c00004, 0, 0x1a00002, 0);
    QTest::newRow("sent, last serial")
        << message(K::Send, WindowMessage::kMaxSerial, 16, 1, 2, 0xffffffff, 0);
    QTest::newRow("answer") << message(K::Reply, 1, 3027, 0, 0, 0, 0);
    QTest::newRow("negative answer") << message(K::Reply, 99, 0, 0, 0, 0, -5);
}

void TestWindowMessages::roundTrip()
{
    QFETCH(WindowMessage, message);
    const auto bytes = Platform::encodeWindowMessage(message);
    const auto decoded = Platform::decodeWindowMessage(bytes.data(), bytes.size());
    QVERIFY(decoded.has_value());
    QCOMPARE(*decoded, message);
}

void TestWindowMessages::rejects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte short") << words({0, 3026, 0, 0, 0}).chopped(1);
    QTest::newRow("one byte over") << words({0, 3026, 0, 0, 0}) + '\0';
    QTest::newRow("unknown kind") << words({3u << 30, 3026, 0, 0, 0});
    QTest::newRow("posted with a serial") << words({5, 3026, 0, 0, 0});
    QTest::newRow("posted with a reply window") << words({0, 3026, 0, 0, 0x1a00002});
    QTest::newRow("sent without a reply window") << words({1u << 30 | 1, 3027, 1, 0, 0});
    QTest::newRow("answer with parameters") << words({2u << 30 | 1, 3027, 1, 0, 0});
}

void TestWindowMessages::rejects()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!Platform::decodeWindowMessage(bytes.constData(), std::size_t(bytes.size())));
}

void TestWindowMessages::decoderTakesAnyBytes()
{
    QVERIFY(!Platform::decodeWindowMessage(nullptr, 20));
    // Whatever it accepts is exactly what the encoder writes for the result.
    QRandomGenerator random(9);
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        quint32 w[5];
        random.fillRange(w);
        // Zero some words, so that every kind's rules are met now and then.
        for (quint32& x : w) {
            if (random.bounded(3) == 0)
                x = 0;
        }
        char bytes[Platform::kWindowMessageSize];
        std::memcpy(bytes, w, sizeof bytes);
        const auto decoded = Platform::decodeWindowMessage(bytes, sizeof bytes);
        if (!decoded)
            continue;
        ++accepted;
        const auto again = Platform::encodeWindowMessage(*decoded);
        QVERIFY2(std::memcmp(again.data(), bytes, sizeof bytes) == 0,
                 qPrintable(QString::number(i)));
    }
    QVERIFY(accepted > 0);
}

void TestWindowMessages::sendReturnsAtOnceAndTheAnswerArrivesLater()
{
    Peer peer;
    QVERIFY(peer.start());
    Platform::MessageReply* reply = m_messages->send(peer.window(), 4000, 40, 2);
    QVERIFY(reply && !reply->isFinished());
    const ReplyOutcome answer = waitForReply(reply);
    QVERIFY(answer.arrived);
    QCOMPARE(answer.status, Status::Answered);
    QCOMPARE(answer.result, 42);
    // The peer had handled it before the answer came back.
    QCOMPARE(peer.line("got 4000 "), QStringLiteral("40 2"));
}

void TestWindowMessages::postedMessagesKeepOrderAndNeverWait()
{
    Peer peer;
    QVERIFY(peer.start());
    QVERIFY(m_messages->post(peer.window(), 4003, 1, 10));
    QVERIFY(m_messages->post(peer.window(), 4003, 2, 20));
    QCOMPARE(waitForReply(m_messages->send(peer.window(), 4000, 3, 30)).status, Status::Answered);
    QTRY_COMPARE(peer.lines().size(), 4);
    QCOMPARE(peer.lines().mid(1),
             (QStringList{QStringLiteral("got 4003 1 10"), QStringLiteral("got 4003 2 20"),
                          QStringLiteral("got 4000 3 30")}));

    // A window whose program never gets to its messages: a post is done with once the server
    // has it, a send gives up when its time is over, and not before.
    SilentWindow silent;
    QVERIFY(silent.window() != 0);
    QVERIFY(m_messages->post(silent.window(), 4003, 0, 0));
    QElapsedTimer clock;
    clock.start();
    const ReplyOutcome answer = waitForReply(m_messages->send(silent.window(), 4000, 0, 0, 300));
    QVERIFY(answer.arrived);
    QCOMPARE(answer.status, Status::TimedOut);
    QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
}

void TestWindowMessages::concurrentSendsGetTheirOwnAnswers()
{
    Peer peer;
    QVERIFY(peer.start());
    SilentWindow silent;
    QVERIFY(silent.window() != 0);
    // All on their way at once; each reply is its own message's, in whatever order they finish.
    Platform::MessageReply* slow = m_messages->send(silent.window(), 4000, 0, 0, 2000);
    Platform::MessageReply* first = m_messages->send(peer.window(), 4000, 1, 2);
    Platform::MessageReply* second = m_messages->send(peer.window(), 4000, 10, 20);
    QStringList order;
    for (auto* reply : {slow, first, second}) {
        const QString name = reply == slow ? u"slow"_s : reply == first ? u"first"_s : u"second"_s;
        connect(reply, &Platform::MessageReply::finished, this,
                [&order, name](Status status, qint32 result) {
                    order << QStringLiteral("%1 %2 %3").arg(name).arg(int(status)).arg(result);
                });
    }
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 20000);
    order.sort();
    QCOMPARE(order, (QStringList{QStringLiteral("first %1 3").arg(int(Status::Answered)),
                                 QStringLiteral("second %1 30").arg(int(Status::Answered)),
                                 QStringLiteral("slow %1 0").arg(int(Status::TimedOut))}));
}

void TestWindowMessages::messageReadByAnotherRoundTripIsHandled()
{
    const WindowId ours = m_messages->createWindow();
    QVERIFY(ours != 0);
    QEventLoop loop;
    QStringList heard;
    m_messages->setHandler(ours, [&](quint32 number, quint32 param1, quint32) {
        heard << QStringLiteral("%1 %2").arg(number).arg(param1);
        loop.quit();
        return 0;
    });
    WindowMessages sender;
    // Nothing left over that would read the connection anyway.
    QCoreApplication::processEvents();
    QVERIFY(sender.post(ours, 4003, 7, 0));
    // A query on the receiving connection (as the game window's size queries make) reads the
    // message from the socket before the event loop looks at it.
    QVERIFY(Platform::isWindow(m_messages->connection(), ours));
    // A loop that sleeps until something happens, as the program's own.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(heard, QStringList{QStringLiteral("4003 7")});
    m_messages->destroyWindow(ours);
}

void TestWindowMessages::senderAnswersWhileItWaits()
{
    // The peer sends to us before it answers our send.
    const WindowId ours = m_messages->createWindow();
    QVERIFY(ours != 0);
    bool replied = false;
    QStringList heard;
    m_messages->setHandler(ours, [&](quint32 number, quint32 param1, quint32) {
        heard << QStringLiteral("%1 %2 %3").arg(number).arg(param1).arg(int(replied));
        return number == 4100 ? qint32(param1 * 2) : 0;
    });
    Peer peer;
    QVERIFY(peer.start());
    Platform::MessageReply* reply = m_messages->send(peer.window(), 4001, ours, 21);
    connect(reply, &Platform::MessageReply::finished, this, [&] { replied = true; });
    const ReplyOutcome answer = waitForReply(reply);
    QCOMPARE(answer.status, Status::Answered);
    QCOMPARE(answer.result, 22);
    QCOMPARE(heard, QStringList{QStringLiteral("4100 21 0")});
    // And the peer heard our answer to its own send.
    QTRY_COMPARE(peer.line("back "), QStringLiteral("%1 42").arg(int(Status::Answered)));
    m_messages->destroyWindow(ours);
}

void TestWindowMessages::twoWindowsSendToEachOtherAtOnce()
{
    const WindowId ours = m_messages->createWindow();
    QVERIFY(ours != 0);
    bool answeredWhileOurSendWaited = false;
    bool sending = false;
    m_messages->setHandler(ours, [&](quint32 number, quint32 param1, quint32) {
        answeredWhileOurSendWaited = sending;
        return number == 4101 ? qint32(param1 + 1000) : 0;
    });
    Peer peer;
    QVERIFY(peer.start());
    // The peer starts its send to us while ours to it is on its way: each waits for the other.
    QVERIFY(m_messages->post(peer.window(), 4002, ours, 5));
    sending = true;
    Platform::MessageReply* reply = m_messages->send(peer.window(), 4000, 6, 7);
    connect(reply, &Platform::MessageReply::finished, this, [&] { sending = false; });
    const ReplyOutcome answer = waitForReply(reply);
    QCOMPARE(answer.status, Status::Answered);
    QCOMPARE(answer.result, 13);
    QVERIFY(answeredWhileOurSendWaited);
    QTRY_COMPARE(peer.line("pong "), QStringLiteral("%1 1005").arg(int(Status::Answered)));
    m_messages->destroyWindow(ours);
}

void TestWindowMessages::sendToAServedWindowKeepsItServed()
{
    // While a send waits, its receiver's end is watched for; a window this thread serves still
    // gets its messages once the send is over.
    const WindowId ours = m_messages->createWindow();
    QVERIFY(ours != 0);
    QStringList heard;
    m_messages->setHandler(ours, [&](quint32 number, quint32 param1, quint32) {
        heard << QStringLiteral("%1 %2").arg(number).arg(param1);
        return qint32(param1 + 1);
    });
    const ReplyOutcome answer = waitForReply(m_messages->send(ours, 4000, 1, 0));
    QCOMPARE(answer.status, Status::Answered);
    QCOMPARE(answer.result, 2);
    WindowMessages sender;
    QVERIFY(sender.post(ours, 4003, 2, 0));
    QTRY_COMPARE(heard, (QStringList{QStringLiteral("4000 1"), QStringLiteral("4003 2")}));
    m_messages->destroyWindow(ours);
}

void TestWindowMessages::sendToAWindowThatIsGone_data()
{
    QTest::addColumn<bool>("endsWhileWaiting");
    QTest::newRow("gone before the send") << false;
    QTest::newRow("gone while the sender waits") << true;
}

void TestWindowMessages::sendToAWindowThatIsGone()
{
    QFETCH(bool, endsWhileWaiting);
    Peer peer;
    QVERIFY(peer.start());
    QVERIFY(Platform::isWindow(m_messages->connection(), peer.window()));
    if (!endsWhileWaiting) {
        peer.process().kill();
        QVERIFY(hasEnded(peer.process(), 10000));
        QTRY_VERIFY(!Platform::isWindow(m_messages->connection(), peer.window()));
        QVERIFY(!m_messages->post(peer.window(), 4003, 0, 0));
    }
    // Well inside the time a silent receiver gets: only the window's end can make it return.
    const ReplyOutcome answer =
        waitForReply(m_messages->send(peer.window(), endsWhileWaiting ? 4005 : 4000, 0, 0, 60000));
    QVERIFY(answer.arrived);
    QCOMPARE(answer.status, Status::Gone);
}

QTEST_GUILESS_MAIN(TestWindowMessages)
#include "tst_windowmessages.moc"
