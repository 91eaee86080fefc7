// A frame whose game window never answers, over the real window system: the frame keeps
// painting and taking keys for the whole time its message waits, and the time-out comes as the
// reply's signal.
#include "mainwnd/gamechildlink.h"
#include "platform/windowsystem.h"
#include "platform/x11/connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>

using Platform::MessageReply;
using Platform::WindowId;

namespace {

// A frame with an animation: it asks for a new picture every frame of it.
class Frame final : public QWidget
{
public:
    Frame()
    {
        setFocusPolicy(Qt::StrongFocus);
        m_animation.setInterval(16);
        connect(&m_animation, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_animation.start();
    }
    int paints = 0;
    QString keys;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
    void keyPressEvent(QKeyEvent* event) override { keys += event->text(); }

private:
    QTimer m_animation;
};

// Another program's window inside the frame that takes window messages (its connection selects
// them, as the game window's does) and never reads them.
class SilentChild final
{
public:
    explicit SilentChild(WindowId parent)
    {
        if (!m_connection.isValid())
            return;
        xcb_connection_t* c = m_connection.get();
        m_window = xcb_generate_id(c);
        const quint32 mask = XCB_EVENT_MASK_BUTTON_5_MOTION;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, parent, 0, 30, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        Platform::syncConnection(c);
    }
    WindowId window() const { return m_window; }

private:
    Platform::XConnection m_connection;
    WindowId m_window = 0;
};

} // namespace

class TestSilentGameWindow final : public QObject
{
    Q_OBJECT

private slots:
    void frameGoesOnWhileTheGameWindowDoesNotAnswer();
};

void TestSilentGameWindow::frameGoesOnWhileTheGameWindowDoesNotAnswer()
{
    Platform::WindowSystem& system = Platform::WindowSystem::instance();
    QVERIFY(system.hasMessages());
    Frame frame;
    frame.resize(400, 300);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    SilentChild child(WindowId(frame.winId()));
    QVERIFY(child.window() != 0);
    QCOMPARE(system.parentWindow(child.window()), WindowId(frame.winId()));

    // The frame's resize through its link, and a message of the same kind straight through the
    // window system, both to the silent window.
    const std::unique_ptr<GameChildLink> link = makeGameChildLink(system);
    QElapsedTimer clock;
    clock.start();
    std::optional<qint64> linkDoneAt;
    bool linkAnswered = true;
    link->sendResize(child.window(), false, [&](bool answered) {
        linkAnswered = answered;
        linkDoneAt = clock.elapsed();
    });
    std::optional<qint64> replyAt;
    MessageReply::Status status = MessageReply::Status::Answered;
    connect(system.send(child.window(), ResizeMessage, 0, 0), &MessageReply::finished, this,
            [&](MessageReply::Status s) {
                status = s;
                replyAt = clock.elapsed();
            });

    // Meanwhile: a key, then a new picture, again and again. A frame that waited would take
    // neither for the whole time-out.
    QString typed;
    QList<qint64> turns{0};
    while (!(linkDoneAt && replyAt) &&
           clock.elapsed() < 4 * Platform::WindowSystem::kSendTimeoutMs) {
        const char key = char('a' + typed.size() % 26);
        typed += QLatin1Char(key);
        QTest::keyClick(frame.windowHandle(), key);
        const int painted = frame.paints;
        QVERIFY(QTest::qWaitFor([&] { return frame.paints > painted; }, 10000));
        turns << clock.elapsed();
    }
    QVERIFY(linkDoneAt && replyAt);
    QCOMPARE(status, MessageReply::Status::TimedOut);
    QVERIFY(!linkAnswered);
    QVERIFY2(*replyAt >= Platform::WindowSystem::kSendTimeoutMs,
             qPrintable(QString::number(*replyAt)));
    QVERIFY2(*linkDoneAt >= Platform::WindowSystem::kSendTimeoutMs,
             qPrintable(QString::number(*linkDoneAt)));
    QCOMPARE(frame.keys, typed);
    // Keys and pictures all along the wait, never a gap near the time-out's length.
    qint64 longest = 0;
    for (qsizetype i = 1; i < turns.size(); ++i)
        longest = std::max(longest, turns[i] - turns[i - 1]);
    QVERIFY2(
        longest < Platform::WindowSystem::kSendTimeoutMs / 2,
        qPrintable(QStringLiteral("%1 turns, the longest %2 ms").arg(turns.size()).arg(longest)));
    QVERIFY2(turns.size() > 10, qPrintable(QString::number(turns.size())));
}

QTEST_MAIN(TestSilentGameWindow)
#include "tst_silentgamewindow.moc"
