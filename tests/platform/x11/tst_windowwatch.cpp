#include "platform/x11/windowproperty.h"
#include "platform/x11/windowwatch.h"

#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <memory>

using Platform::WindowId;
using Platform::WindowWatch;
using Platform::XConnection;

namespace {

constexpr char kWatched[] = "_CORVALIN_TEST_WATCHED";
constexpr char kOther[] = "_CORVALIN_TEST_OTHER";

// A plain window of `connection`'s program, never mapped.
WindowId createWindow(xcb_connection_t* connection)
{
    const WindowId window = xcb_generate_id(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_create_window_checked(connection, 0, window, root, 0, 0, 10, 10, 0,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr));
    const bool created = error == nullptr;
    std::free(error);
    return created ? window : 0;
}

} // namespace

class TestWindowWatch final : public QObject
{
    Q_OBJECT

private slots:
    void reportsChangesOfItsPropertyOnly();
    void reportsTheEnd_data();
    void reportsTheEnd();
    void refusesAWindowThatIsGone();
};

void TestWindowWatch::reportsChangesOfItsPropertyOnly()
{
    XConnection owner;
    QVERIFY(owner.isValid());
    const WindowId window = createWindow(owner.get());
    QVERIFY(window != 0);
    WindowWatch watch;
    QSignalSpy changed(&watch, &WindowWatch::propertyChanged);
    QSignalSpy gone(&watch, &WindowWatch::gone);
    QVERIFY(watch.watch(window, kWatched));

    // The server reports in order: once the watched property's change is in, the other one's
    // had come and gone unreported.
    QVERIFY(Platform::setWindowNumber(owner.get(), window, kOther, 1));
    QVERIFY(Platform::setWindowNumber(owner.get(), window, kWatched, 1));
    QTRY_COMPARE(changed.count(), 1);
    // The same value again is a change to follow too, and so is the property's removal.
    QVERIFY(Platform::setWindowNumber(owner.get(), window, kWatched, 1));
    QTRY_COMPARE(changed.count(), 2);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        owner.get(), xcb_intern_atom(owner.get(), 0, sizeof kWatched - 1, kWatched), nullptr);
    QVERIFY(atom);
    xcb_delete_property(owner.get(), window, atom->atom);
    std::free(atom);
    xcb_flush(owner.get());
    QTRY_COMPARE(changed.count(), 3);

    // A stopped watch hears nothing more: the end of the window comes after a change it would
    // have reported, and neither reaches it.
    watch.stop();
    WindowWatch witness;
    QSignalSpy witnessed(&witness, &WindowWatch::gone);
    QVERIFY(witness.watch(window, kWatched));
    QVERIFY(Platform::setWindowNumber(owner.get(), window, kWatched, 0));
    xcb_destroy_window(owner.get(), window);
    xcb_flush(owner.get());
    QTRY_COMPARE(witnessed.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 3);
    QCOMPARE(gone.count(), 0);
}

void TestWindowWatch::reportsTheEnd_data()
{
    QTest::addColumn<bool>("programEnds");
    QTest::newRow("destroyed by its program") << false;
    QTest::newRow("its program's connection ends") << true;
}

void TestWindowWatch::reportsTheEnd()
{
    QFETCH(bool, programEnds);
    auto owner = std::make_unique<XConnection>();
    QVERIFY(owner->isValid());
    const WindowId window = createWindow(owner->get());
    QVERIFY(window != 0);
    WindowWatch watch;
    QSignalSpy gone(&watch, &WindowWatch::gone);
    QVERIFY(watch.watch(window, kWatched));
    if (programEnds) {
        owner.reset();
    } else {
        xcb_destroy_window(owner->get(), window);
        xcb_flush(owner->get());
    }
    QTRY_COMPARE(gone.count(), 1);
    // Watching another window afterwards works as the first time.
    XConnection next;
    const WindowId another = createWindow(next.get());
    QVERIFY(watch.watch(another, kWatched));
    xcb_destroy_window(next.get(), another);
    xcb_flush(next.get());
    QTRY_COMPARE(gone.count(), 2);
}

void TestWindowWatch::refusesAWindowThatIsGone()
{
    XConnection owner;
    const WindowId window = createWindow(owner.get());
    QVERIFY(window != 0);
    xcb_destroy_window(owner.get(), window);
    Platform::syncConnection(owner.get());
    WindowWatch watch;
    QSignalSpy gone(&watch, &WindowWatch::gone);
    QVERIFY(!watch.watch(window, kWatched));
    QVERIFY(!watch.watch(0, kWatched));
    QCoreApplication::processEvents();
    QCOMPARE(gone.count(), 0);
}

QTEST_GUILESS_MAIN(TestWindowWatch)
#include "tst_windowwatch.moc"
