// The frame's side of the game-window link over a window system inside the test: what goes on
// the wire for each call, which registrations it takes, and that every answer comes later.
#include "fakewindowsystem.h"
#include "mainwnd/gamechildlink.h"
#include "support/replywait.h"

#include <QTest>

using Platform::WindowId;

class TestGameChildLink final : public QObject
{
    Q_OBJECT

private slots:
    void registration_data();
    void registration();
    void sentMessagesAnswerLater_data();
    void sentMessagesAnswerLater();
    void answerAfterTheLinkWentIsDropped();
    void frameSizeKeysAndSoundSwitch();
};

void TestGameChildLink::registration_data()
{
    QTest::addColumn<bool>("childOfTheFrame");
    QTest::addColumn<quint32>("number");
    QTest::addColumn<bool>("withWindow");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the frame's child") << true << quint32(AttachMessage) << true << true;
    QTest::newRow("another program's window") << false << quint32(AttachMessage) << true << false;
    QTest::newRow("no window") << true << quint32(AttachMessage) << false << false;
    QTest::newRow("another message") << true << quint32(ResizeMessage) << true << false;
}

void TestGameChildLink::registration()
{
    QFETCH(bool, childOfTheFrame);
    QFETCH(quint32, number);
    QFETCH(bool, withWindow);
    QFETCH(bool, taken);
    FakeWindowSystem system;
    const WindowId frame = system.addWindow();
    const WindowId child = system.addWindow(childOfTheFrame ? frame : system.addWindow());
    MessageGameChildLink link(system);
    QList<WindowId> attached;
    link.listen(frame, [&](WindowId window) {
        attached << window;
        return qintptr(7);
    });
    const ReplyOutcome answer = waitForReply(system.send(frame, number, withWindow ? child : 0, 0));
    QCOMPARE(answer.status, Platform::MessageReply::Status::Answered);
    QCOMPARE(answer.result, taken ? 7 : 0);
    QCOMPARE(attached, taken ? QList<WindowId>{child} : QList<WindowId>{});
}

void TestGameChildLink::sentMessagesAnswerLater_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("wire");
    QTest::addColumn<bool>("answered");
    for (const char* receiver : {"answering", "silent", "gone"}) {
        const bool answering = QByteArray(receiver) == "answering";
        QTest::addRow("resize below the strip, %s", receiver)
            << QStringLiteral("resize 0") << QString::fromLatin1(receiver)
            << QStringLiteral("3027 0 0") << answering;
        QTest::addRow("resize over the whole area, %s", receiver)
            << QStringLiteral("resize 1") << QString::fromLatin1(receiver)
            << QStringLiteral("3027 1 0") << answering;
        QTest::addRow("close, %s", receiver)
            << QStringLiteral("close") << QString::fromLatin1(receiver) << QStringLiteral("16 0 0")
            << answering;
    }
}

void TestGameChildLink::sentMessagesAnswerLater()
{
    QFETCH(QString, message);
    QFETCH(QString, receiver);
    QFETCH(QString, wire);
    QFETCH(bool, answered);
    FakeWindowSystem system;
    system.setTimeoutMs(200);
    const WindowId frame = system.addWindow();
    const WindowId child = system.addWindow(frame);
    QStringList heard;
    system.serve(child, [&](quint32 number, quint32 param1, quint32 param2) {
        heard << QStringLiteral("%1 %2 %3").arg(number).arg(param1).arg(param2);
        return 0;
    });
    if (receiver == u"silent")
        system.setAnswering(child, false);
    else if (receiver == u"gone")
        system.removeWindow(child);
    MessageGameChildLink link(system);

    QList<bool> done;
    const auto record = [&done](bool a) {
        done << a;
    };
    if (message == u"close")
        link.sendClose(child, record);
    else
        link.sendResize(child, message.endsWith(u'1'), record);
    // Nothing has come back inside the call.
    QVERIFY(done.isEmpty());
    QCOMPARE(system.log, QStringList{QStringLiteral("send %1 %2").arg(child).arg(wire)});
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(done.first(), answered);
    QCOMPARE(heard, answered ? QStringList{wire} : QStringList{});
    // Once: a later message to a silent window, which times out after this one would have,
    // comes back alone.
    const WindowId later = system.addWindow(frame);
    system.setAnswering(later, false);
    bool laterDone = false;
    link.sendClose(later, [&](bool) { laterDone = true; });
    QTRY_VERIFY(laterDone);
    QCOMPARE(done.size(), 1);
}

void TestGameChildLink::answerAfterTheLinkWentIsDropped()
{
    FakeWindowSystem system;
    system.setTimeoutMs(100);
    const WindowId frame = system.addWindow();
    const WindowId silent = system.addWindow(frame);
    system.setAnswering(silent, false);
    QStringList done;
    auto link = std::make_unique<MessageGameChildLink>(system);
    link->sendResize(silent, false, [&](bool) { done << QStringLiteral("first link"); });
    link.reset();
    // A second link's message times out after the first one's would have.
    MessageGameChildLink second(system);
    second.sendResize(silent, false, [&](bool) { done << QStringLiteral("second link"); });
    QTRY_COMPARE(done, QStringList{QStringLiteral("second link")});
}

void TestGameChildLink::frameSizeKeysAndSoundSwitch()
{
    FakeWindowSystem system;
    const WindowId frame = system.addWindow(0, QSize(800, 600));
    auto link = std::make_unique<MessageGameChildLink>(system);
    link->setFrameKeys({QKeyCombination(Qt::Key_F5)});
    QVERIFY(system.log.isEmpty()); // no frame to grab them on yet
    link->listen(frame, [](WindowId) { return qintptr(5); });
    QCOMPARE(system.log, QStringList{QStringLiteral("grab %1 F5").arg(frame)});
    link->setFrameKeys({QKeyCombination(Qt::Key_F5), QKeyCombination(Qt::Key_F10)});
    QCOMPARE(system.log.last(), QStringLiteral("grab %1 F5,F10").arg(frame));

    QVERIFY(link->frameHasSize(QSize(800, 600)));
    QVERIFY(!link->frameHasSize(QSize(1024, 768)));
    int resized = 0;
    link->watchFrameSize([&] { ++resized; });
    system.resizeWindow(frame, QSize(1024, 768));
    QCOMPARE(resized, 1);
    QVERIFY(link->frameHasSize(QSize(1024, 768)));

    QCOMPARE(system.windowNumber(frame, kSoundOffProperty), std::nullopt);
    link->publishSoundOff(frame, true);
    QCOMPARE(system.windowNumber(frame, kSoundOffProperty), std::optional<quint32>(1));
    link->publishSoundOff(frame, false);
    QCOMPARE(system.windowNumber(frame, kSoundOffProperty), std::optional<quint32>(0));

    // Gone: the keys go back, and a registration is no longer taken.
    const WindowId child = system.addWindow(frame);
    QCOMPARE(waitForReply(system.send(frame, AttachMessage, child, 0)).result, 5);
    link.reset();
    QCOMPARE(system.log.last(), QStringLiteral("grab %1").arg(frame));
    system.resizeWindow(frame, QSize(640, 480));
    QCOMPARE(resized, 1);
    QCOMPARE(waitForReply(system.send(frame, AttachMessage, child, 0)).result, 0);
}

QTEST_GUILESS_MAIN(TestGameChildLink)
#include "tst_gamechildlink.moc"
