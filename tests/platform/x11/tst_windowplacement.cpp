// Following a window through the frame a window manager puts it in. The test plays the window
// manager the way weston's XWayland one works: it creates the frame at (0, 0), reparents the
// window into it, and moves the frame later without telling the window's client.

#include "platform/x11/windowplacement.h"

#include <QList>
#include <QPoint>
#include <QTest>

#include <xcb/xcb.h>

using Platform::WindowId;

class TestWindowPlacement final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void frameMovesAfterItIsPlaced();
    void reparentedIntoAnotherFrame();
    void windowWithoutFrame();

private:
    // A window of the test's "window manager": override-redirect, so that the display's real
    // window manager leaves it alone. Mapped.
    WindowId createWindow(WindowId parent, QRect geometry);
    void configure(WindowId window, quint16 mask, std::initializer_list<quint32> values);
    void reparent(WindowId window, WindowId parent, QPoint at);
    // Everything sent so far has been carried out by the server.
    void sync();

    Platform::XConnection m_x;
    WindowId m_root = 0;
    QList<WindowId> m_windows;
    QList<QPoint> m_reports;
};

void TestWindowPlacement::initTestCase()
{
    QVERIFY(m_x.isValid());
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x.get())).data->root;
}

void TestWindowPlacement::cleanup()
{
    for (WindowId window : m_windows)
        xcb_destroy_window(m_x.get(), window);
    m_windows.clear();
    sync();
    m_reports.clear();
}

WindowId TestWindowPlacement::createWindow(WindowId parent, QRect geometry)
{
    xcb_connection_t* connection = m_x.get();
    const WindowId window = xcb_generate_id(connection);
    const quint32 overrideRedirect = 1;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, parent, qint16(geometry.x()),
                      qint16(geometry.y()), quint16(geometry.width()), quint16(geometry.height()),
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(connection, window);
    sync();
    m_windows.prepend(window);
    return window;
}

void TestWindowPlacement::configure(WindowId window, quint16 mask,
                                    std::initializer_list<quint32> values)
{
    xcb_configure_window(m_x.get(), window, mask, std::data(values));
    sync();
}

void TestWindowPlacement::reparent(WindowId window, WindowId parent, QPoint at)
{
    xcb_reparent_window(m_x.get(), window, parent, qint16(at.x()), qint16(at.y()));
    sync();
}

void TestWindowPlacement::sync()
{
    Platform::syncConnection(m_x.get());
}

void TestWindowPlacement::frameMovesAfterItIsPlaced()
{
    const WindowId frame = createWindow(m_root, QRect(0, 0, 464, 364));
    const WindowId window = createWindow(frame, QRect(32, 32, 400, 300));
    Platform::WindowPlacement placement;
    QVERIFY(placement.follow(window, [this](QPoint at) { m_reports << at; }));
    QCOMPARE(placement.position(), QPoint(32, 32));

    // Sized where it was created, the frame says nothing about the window's place yet (weston
    // sizes its frames before it places them); the window's own configure neither.
    configure(frame, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, {470, 370});
    configure(window, XCB_CONFIG_WINDOW_BORDER_WIDTH, {0});
    // Placed: the window's place on the screen, the first report.
    configure(frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, {128, 108});
    QTRY_COMPARE(m_reports, QList<QPoint>{QPoint(160, 140)});
    QCOMPARE(placement.position(), QPoint(160, 140));

    // Every later move of the frame, and a move of the window inside it.
    configure(frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, {40, 300});
    QTRY_COMPARE(m_reports.size(), 2);
    QCOMPARE(m_reports.last(), QPoint(72, 332));
    configure(window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, {10, 20});
    QTRY_COMPARE(m_reports.size(), 3);
    QCOMPARE(m_reports.last(), QPoint(50, 320));

    // Stopped, it reports nothing more: the next follow sees the move after it first.
    placement.stop();
    QVERIFY(!placement.following());
    configure(frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, {0, 0});
    Platform::WindowPlacement other;
    QList<QPoint> otherReports;
    QVERIFY(other.follow(window, [&](QPoint at) { otherReports << at; }));
    configure(frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, {5, 6});
    QTRY_COMPARE(otherReports, QList<QPoint>{QPoint(15, 26)});
    QCOMPARE(m_reports.size(), 3);
}

void TestWindowPlacement::reparentedIntoAnotherFrame()
{
    const WindowId first = createWindow(m_root, QRect(300, 200, 464, 364));
    const WindowId second = createWindow(m_root, QRect(0, 0, 464, 364));
    const WindowId window = createWindow(first, QRect(32, 32, 400, 300));
    Platform::WindowPlacement placement;
    QVERIFY(placement.follow(window, [this](QPoint at) { m_reports << at; }));

    // Into a new frame, still where that frame was created: nothing yet. The old frame's moves
    // no longer concern the window.
    QCOMPARE(placement.frame(), first);
    reparent(window, second, QPoint(32, 32));
    QTRY_COMPARE(placement.frame(), second);
    configure(first, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, {600, 400});
    configure(second, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, {64, 64});
    QTRY_COMPARE(m_reports, QList<QPoint>{QPoint(96, 96)});
}

void TestWindowPlacement::windowWithoutFrame()
{
    // A window manager that does not reparent: the window's own moves are its moves.
    const WindowId window = createWindow(m_root, QRect(10, 10, 400, 300));
    Platform::WindowPlacement placement;
    QVERIFY(placement.follow(window, [this](QPoint at) { m_reports << at; }));
    configure(window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, {70, 90});
    QTRY_COMPARE(m_reports, QList<QPoint>{QPoint(70, 90)});
    // Gone: nothing to follow, no place.
    xcb_destroy_window(m_x.get(), window);
    m_windows.removeOne(window);
    sync();
    QTRY_VERIFY(!placement.following());
    QCOMPARE(placement.position(), std::nullopt);
}

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
