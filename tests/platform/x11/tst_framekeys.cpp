// The frame's key grab as the X server carries it out: a frame of one connection, a window of
// another program's connection inside it under the pointer, keys typed with xdotool.
#include "platform/x11/connection.h"
#include "platform/x11/framekeys.h"

#include <QProcess>
#include <QSet>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

using Platform::WindowId;
using Platform::XConnection;

namespace {

xcb_window_t rootOf(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// A mapped window that takes key presses; `parent` 0 makes an override-redirect top-level one,
// which no window manager moves or focuses.
WindowId createWindow(xcb_connection_t* connection, WindowId parent, const QRect& at)
{
    const WindowId window = xcb_generate_id(connection);
    const quint32 values[] = {parent == 0 ? 1u : 0u, XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window,
                      parent == 0 ? rootOf(connection) : parent, qint16(at.x()), qint16(at.y()),
                      quint16(at.width()), quint16(at.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection, window);
    Platform::syncConnection(connection);
    return window;
}

// The keys that are modifiers (Shift, Ctrl, the locks, ...): never grabbed, so not counted.
QSet<xcb_keycode_t> modifierKeys(xcb_connection_t* connection)
{
    QSet<xcb_keycode_t> keys;
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (!reply)
        return keys;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    for (int i = 0; i < xcb_get_modifier_mapping_keycodes_length(reply); ++i)
        keys.insert(codes[i]);
    std::free(reply);
    return keys;
}

// Presses of other keys than modifiers that arrived on `connection` since the last call.
int keyPresses(xcb_connection_t* connection, const QSet<xcb_keycode_t>& modifiers)
{
    int presses = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS &&
            !modifiers.contains(reinterpret_cast<xcb_key_press_event_t*>(event)->detail))
            ++presses;
        std::free(event);
    }
    return presses;
}

bool type(const QString& keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

// Whether the keyboard's lock with modifier bit `mask` is on.
bool lockOn(xcb_connection_t* connection, quint16 mask)
{
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(
        connection, xcb_query_pointer(connection, rootOf(connection)), nullptr);
    const bool on = reply && (reply->mask & mask);
    std::free(reply);
    return on;
}

} // namespace

class TestFrameKeys final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void takesExactlyItsKeys_data();
    void takesExactlyItsKeys();
    void givesThemBack();

private:
    // Types `keys` with the lock of `lockMask` (0: none) on; true once they arrived at the frame
    // (`atFrame`) or at the window inside it, and nowhere else.
    bool arrive(const QString& keys, quint16 lockMask, bool atFrame);
    bool setLock(quint16 mask, bool on);

    XConnection m_frameSide; // the frame's program
    XConnection m_gameSide;  // the game window's program
    WindowId m_frame = 0;
    WindowId m_inner = 0;
    QSet<xcb_keycode_t> m_modifiers;
};

void TestFrameKeys::initTestCase()
{
    QVERIFY(m_frameSide.isValid() && m_gameSide.isValid());
    m_modifiers = modifierKeys(m_frameSide.get());
    QVERIFY(!m_modifiers.isEmpty());
    m_frame = createWindow(m_frameSide.get(), 0, QRect(100, 100, 400, 300));
    m_inner = createWindow(m_gameSide.get(), m_frame, QRect(0, 30, 400, 270));
    // The frame holds the focus; the pointer lies over the window inside it, which so gets the
    // keys the frame does not take.
    xcb_set_input_focus(m_frameSide.get(), XCB_INPUT_FOCUS_POINTER_ROOT, m_frame, XCB_CURRENT_TIME);
    xcb_warp_pointer(m_frameSide.get(), XCB_NONE, rootOf(m_frameSide.get()), 0, 0, 0, 0, 300, 250);
    Platform::syncConnection(m_frameSide.get());
    Platform::grabFrameKeys(
        m_frameSide.get(), m_frame,
        {QKeyCombination(Qt::Key_F5), QKeyCombination(Qt::ControlModifier, Qt::Key_F9),
         QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S),
         QKeyCombination(Qt::AltModifier, Qt::Key_Z), QKeyCombination(Qt::MetaModifier, Qt::Key_Q),
         QKeyCombination(Qt::ControlModifier, Qt::Key_Exclam)});
    Platform::syncConnection(m_frameSide.get());
    // A key that nothing takes reaches the window inside: the set-up works.
    QVERIFY(arrive(QStringLiteral("x"), 0, false));
}

void TestFrameKeys::cleanupTestCase()
{
    setLock(XCB_MOD_MASK_LOCK, false);
    setLock(XCB_MOD_MASK_2, false);
}

bool TestFrameKeys::setLock(quint16 mask, bool on)
{
    if (lockOn(m_frameSide.get(), mask) != on &&
        !type(mask == XCB_MOD_MASK_LOCK ? QStringLiteral("Caps_Lock") : QStringLiteral("Num_Lock")))
        return false;
    return QTest::qWaitFor([&] { return lockOn(m_frameSide.get(), mask) == on; }, 10000);
}

bool TestFrameKeys::arrive(const QString& keys, quint16 lockMask, bool atFrame)
{
    if (lockMask != 0 && !setLock(lockMask, true))
        return false;
    keyPresses(m_frameSide.get(), m_modifiers);
    keyPresses(m_gameSide.get(), m_modifiers);
    // A plain key the frame never takes follows: once it is in, the key before it has arrived
    // wherever it went.
    const bool typed = type(keys) && type(QStringLiteral("x"));
    int frame = 0;
    int inner = 0;
    const int wanted = atFrame ? 1 : 2;
    const bool arrived = typed && QTest::qWaitFor(
                                      [&] {
                                          frame += keyPresses(m_frameSide.get(), m_modifiers);
                                          inner += keyPresses(m_gameSide.get(), m_modifiers);
                                          return inner >= wanted;
                                      },
                                      10000);
    if (lockMask != 0 && !setLock(lockMask, false))
        return false;
    frame += keyPresses(m_frameSide.get(), m_modifiers);
    if (!arrived || frame != (atFrame ? 1 : 0) || inner != wanted) {
        qWarning("%s: %d at the frame, %d inside", qPrintable(keys), frame, inner);
        return false;
    }
    return true;
}

void TestFrameKeys::takesExactlyItsKeys_data()
{
    QTest::addColumn<QString>("keys"); // xdotool's names
    QTest::addColumn<int>("lock");     // the lock's modifier bit, 0 for none
    QTest::addColumn<bool>("atFrame");

    QTest::newRow("F5") << "F5" << 0 << true;
    QTest::newRow("Ctrl+F5 is not F5") << "ctrl+F5" << 0 << false;
    QTest::newRow("Ctrl+F9") << "ctrl+F9" << 0 << true;
    QTest::newRow("F9 without Ctrl") << "F9" << 0 << false;
    QTest::newRow("Ctrl+Shift+F9 is not Ctrl+F9") << "ctrl+shift+F9" << 0 << false;
    QTest::newRow("Ctrl+Shift+S") << "ctrl+shift+s" << 0 << true;
    QTest::newRow("Ctrl+S") << "ctrl+s" << 0 << false;
    QTest::newRow("S") << "s" << 0 << false;
    QTest::newRow("Alt+Z") << "alt+z" << 0 << true;
    QTest::newRow("Super+Q, the toolkit's Meta") << "super+q" << 0 << true;
    QTest::newRow("Ctrl+!, typed with Shift") << "ctrl+shift+1" << 0 << true;
    QTest::newRow("Ctrl+1") << "ctrl+1" << 0 << false;
    QTest::newRow("F10, not the frame's") << "F10" << 0 << false;
    QTest::newRow("Ctrl+Shift+S with Caps Lock")
        << "ctrl+shift+s" << int(XCB_MOD_MASK_LOCK) << true;
    QTest::newRow("F5 with Caps Lock") << "F5" << int(XCB_MOD_MASK_LOCK) << true;
    QTest::newRow("Ctrl+F9 with Num Lock") << "ctrl+F9" << int(XCB_MOD_MASK_2) << true;
    QTest::newRow("Alt+Z with Num Lock") << "alt+z" << int(XCB_MOD_MASK_2) << true;
    QTest::newRow("S with Caps Lock") << "s" << int(XCB_MOD_MASK_LOCK) << false;
}

void TestFrameKeys::takesExactlyItsKeys()
{
    QFETCH(QString, keys);
    QFETCH(int, lock);
    QFETCH(bool, atFrame);
    QVERIFY(arrive(keys, quint16(lock), atFrame));
}

void TestFrameKeys::givesThemBack()
{
    // A new set replaces the old one; no keys release them all.
    Platform::grabFrameKeys(m_frameSide.get(), m_frame, {QKeyCombination(Qt::Key_F7)});
    Platform::syncConnection(m_frameSide.get());
    QVERIFY(arrive(QStringLiteral("F7"), 0, true));
    QVERIFY(arrive(QStringLiteral("F5"), 0, false));
    Platform::grabFrameKeys(m_frameSide.get(), m_frame, {});
    Platform::syncConnection(m_frameSide.get());
    QVERIFY(arrive(QStringLiteral("F7"), 0, false));
}

QTEST_GUILESS_MAIN(TestFrameKeys)
#include "tst_framekeys.moc"
