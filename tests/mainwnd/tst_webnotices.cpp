#include "browsertest.h"
#include "mainwnd/desktopnotifier.h"
#include "mainwnd/gameview.h"
#include "mainwnd/webnotices.h"
#include "notificationservice.h"
#include "support/portalprocess.h"
#include "support/testhome.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// A real page's notifications through the game view, the relay and the desktop notifier to a
// notification service on a session bus of the test's own: what reaches the desktop, and what the
// page hears back.

namespace {

// Every notification the page makes logs "show:", "click:" and "close:" with its title.
const QString kPageHelpers =
    QStringLiteral("window.noticeLog = []; window.notices = {};"
                   "window.notice = function (title, tag) {"
                   "  var n = new Notification(title, { body: 'about ' + title, tag: tag || '' });"
                   "  n.onshow = function () { noticeLog.push('show:' + title); };"
                   "  n.onclick = function () { noticeLog.push('click:' + title); };"
                   "  n.onclose = function () { noticeLog.push('close:' + title); };"
                   "  notices[title] = n;"
                   "};"
                   "Notification.requestPermission().then(function (p) { window.permission = p; });"
                   "true");

} // namespace

class TestWebNotices final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void withoutPresentingEveryRequestIsDenied();
    void noticesAndWhatThePageHears();

private:
    // A view on `url` whose page has the helpers and an answer to its permission request.
    std::unique_ptr<GameView> openView(const QString& url, bool present);
    QStringList pageLog(GameView* view);

    std::unique_ptr<NotificationService> m_service;

public:
    static inline TestSessionBus* s_bus = nullptr;
    PortalProcess m_portal;
};

void TestWebNotices::initTestCase()
{
    // The bus main() started before the application, which may already have opened it.
    QVERIFY(s_bus && !s_bus->address().isEmpty());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    m_service = std::make_unique<NotificationService>(*s_bus);
    QVERIFY(m_service->registered());
    QVERIFY(m_portal.start());
}

void TestWebNotices::cleanupTestCase()
{
    m_service.reset();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

std::unique_ptr<GameView> TestWebNotices::openView(const QString& url, bool present)
{
    auto view = std::make_unique<GameView>();
    view->resize(800, 600);
    if (present)
        view->presentNotifications();
    QSignalSpy loaded(view.get(), &QWebEngineView::loadFinished);
    view->navigate(url);
    if (!loaded.wait(30000))
        return nullptr;
    runScript(view->page(), kPageHelpers);
    if (!QTest::qWaitFor(
            [&] { return runScript(view->page(), QStringLiteral("window.permission")).isValid(); },
            20000))
        return nullptr;
    return view;
}

QStringList TestWebNotices::pageLog(GameView* view)
{
    return runScript(view->page(), QStringLiteral("noticeLog")).toStringList();
}

void TestWebNotices::withoutPresentingEveryRequestIsDenied()
{
    // The game window's view: nobody asked for its notifications, even on the maker's own site.
    // (Another host name than the next test's: the engine remembers an answer per origin.)
    const auto view =
        openView(m_portal.url(QStringLiteral("/play/help"))
                     .replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")),
                 false);
    QVERIFY(view);
    QCOMPARE(runScript(view->page(), QStringLiteral("window.permission")).toString(),
             QStringLiteral("denied"));
}

void TestWebNotices::noticesAndWhatThePageHears()
{
    const auto view = openView(m_portal.url(QStringLiteral("/play/help")), true);
    QVERIFY(view);
    QCOMPARE(runScript(view->page(), QStringLiteral("window.permission")).toString(),
             QStringLiteral("granted"));
    DesktopNotifier notifier(nullptr);
    const QImage icon(16, 16, QImage::Format_RGBA8888);
    notifier.setIcon(icon);
    WebNotices notices(&notifier);
    connect(view.get(), &GameView::notificationArrived, &notices, &WebNotices::present);
    const auto& shown = m_service->notices();
    const auto show = [&](const QString& title, const QString& tag = {}) {
        const qsizetype before = shown.size();
        runScript(view->page(), QStringLiteral("notice('%1', '%2'); true").arg(title, tag));
        return QTest::qWaitFor([&] { return shown.size() == before + 1; }, 20000);
    };

    // Title and message become the notice's summary and body; the page hears it showed.
    QVERIFY(show(QStringLiteral("a")));
    QCOMPARE(shown.last().summary, QStringLiteral("a"));
    QCOMPARE(shown.last().body, QStringLiteral("about a"));
    QCOMPARE(shown.last().image.size(), icon.size());
    const uint a = shown.last().id;
    QTRY_VERIFY_WITH_TIMEOUT(pageLog(view.get()).contains(QStringLiteral("show:a")), 20000);

    // Untagged notifications stand side by side; a tagged one takes its namesake's place.
    QVERIFY(show(QStringLiteral("b")));
    const uint b = shown.last().id;
    QVERIFY(b != a);
    QVERIFY(show(QStringLiteral("c"), QStringLiteral("expedition")));
    const uint c = shown.last().id;
    QVERIFY(c != a && c != b);
    QVERIFY(show(QStringLiteral("d"), QStringLiteral("expedition")));
    QCOMPARE(shown.last().id, c);
    QCOMPARE(shown.last().summary, QStringLiteral("d"));

    // The page closes one: it leaves the desktop.
    QSignalSpy closedOnService(m_service.get(), &NotificationService::NotificationClosed);
    runScript(view->page(), QStringLiteral("notices.a.close(); true"));
    QTRY_COMPARE_WITH_TIMEOUT(closedOnService.size(), 1, 20000);
    QCOMPARE(closedOnService.first().value(0).toUInt(), a);

    // The player clicks one: the page hears the click, then the closing.
    m_service->click(b);
    QTRY_VERIFY_WITH_TIMEOUT(pageLog(view.get()).contains(QStringLiteral("close:b")), 20000);
    QStringList log = pageLog(view.get());
    QVERIFY(log.indexOf(QStringLiteral("click:b")) >= 0);
    QVERIFY(log.indexOf(QStringLiteral("click:b")) < log.indexOf(QStringLiteral("close:b")));

    // The desktop dismisses one (no click): the page hears only the closing. A click on a notice
    // of another program reaches no page.
    emit m_service->NotificationClosed(c, 2);
    QTRY_VERIFY_WITH_TIMEOUT(pageLog(view.get()).contains(QStringLiteral("close:d")), 20000);
    m_service->click(c + 100);
    QVERIFY(show(QStringLiteral("e")));
    QTRY_VERIFY_WITH_TIMEOUT(pageLog(view.get()).contains(QStringLiteral("show:e")), 20000);
    log = pageLog(view.get());
    for (const char* title : {"a", "c", "d", "e"})
        QVERIFY2(!log.contains(QStringLiteral("click:") + QLatin1String(title)),
                 qPrintable(log.join(u' ')));
}

int main(int argc, char** argv)
{
    TestHome home;
    prepareBrowserTest();
    // This process's session bus is named before the application starts.
    TestSessionBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    TestWebNotices::s_bus = &bus;
    QApplication app(argc, argv);
    TestWebNotices test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int status = QTest::qExec(&test, argc, argv);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    return status;
}
#include "tst_webnotices.moc"
