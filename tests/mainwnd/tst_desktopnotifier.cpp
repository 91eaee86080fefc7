#include "mainwnd/desktopnotifier.h"
#include "notificationservice.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

// The desktop notifier and a notification service on a session bus of the test's own: how a
// notice names the client (its icon, its desktop entry), and what it asks of the service after
// asking what the service can do. Each test starts a service of its own, so the notifier sees the
// service's name change owner in between.

namespace {

const QString kDesktopEntry = u"Tervox Games-Corvalin-《Corvalin》"_s;

// The icon file the per-user installation keeps for its entries, below the data folder.
QString installedIcon(const QString& dataHome)
{
    return dataHome + u"/tervoxcorval/corval/res/client.png"_s;
}

} // namespace

class TestDesktopNotifier final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void namesTheClient_data();
    void namesTheClient();
    void actionsOnlyWhereListed_data();
    void actionsOnlyWhereListed();
    void noticesWaitForTheAnswerInOrder();
    void failedQuestionStillShows();
    void newOwnerIsAskedAgain();

public:
    static inline TestSessionBus* s_bus = nullptr;

private:
    // Shows a notice and waits until the service has it.
    bool showOne(DesktopNotifier& notifier, const QString& title);

    std::unique_ptr<NotificationService> m_service;
};

void TestDesktopNotifier::init()
{
    m_service = std::make_unique<NotificationService>(*s_bus);
    QVERIFY(m_service->registered());
}

void TestDesktopNotifier::cleanup()
{
    m_service.reset();
}

bool TestDesktopNotifier::showOne(DesktopNotifier& notifier, const QString& title)
{
    const qsizetype before = m_service->notices().size();
    notifier.notify(title, u"about "_s + title);
    return QTest::qWaitFor([&] { return m_service->notices().size() == before + 1; }, 20000);
}

void TestDesktopNotifier::namesTheClient_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed client") << true;
    QTest::newRow("no installation") << false;
}

void TestDesktopNotifier::namesTheClient()
{
    QFETCH(bool, installed);
    // A data folder whose path needs escaping in a URI.
    QTemporaryDir data;
    QVERIFY(data.isValid());
    const QString dataHome = data.path() + u"/数据 folder"_s;
    QVERIFY(QDir().mkpath(dataHome));
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    const QString icon = installedIcon(dataHome);
    if (installed) {
        QVERIFY(QDir().mkpath(QFileInfo(icon).path()));
        QVERIFY(writeBytes(icon, "a picture"));
    }

    DesktopNotifier notifier(nullptr);
    const QImage picture(8, 8, QImage::Format_RGBA8888);
    notifier.setIcon(picture);
    const bool shown = showOne(notifier, u"a"_s);
    qputenv("XDG_DATA_HOME", savedDataHome);
    QVERIFY(shown);

    const NotificationService::Notice notice = m_service->notices().last();
    QCOMPARE(notice.appName, u"Corvalin"_s);
    if (installed) {
        // A file URI, in ASCII, of the installation's icon file.
        QVERIFY2(notice.appIcon.startsWith(u"file:///"_s), qPrintable(notice.appIcon));
        QVERIFY2(!notice.appIcon.contains(u' ') &&
                     std::all_of(notice.appIcon.cbegin(), notice.appIcon.cend(),
                                 [](QChar c) { return c.unicode() < 0x80; }),
                 qPrintable(notice.appIcon));
        QCOMPARE(QUrl(notice.appIcon).toLocalFile(), icon);
    } else {
        // The name of the icon the package installs into the icon theme.
        QCOMPARE(notice.appIcon, u"corvalin"_s);
    }
    QCOMPARE(notice.hints.value(u"desktop-entry"_s).toString(), kDesktopEntry);
    // The picture stays the notice's own.
    QCOMPARE(notice.image.size(), picture.size());
}

void TestDesktopNotifier::actionsOnlyWhereListed_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<bool>("withActions");
    QTest::newRow("actions listed") << QStringList{u"body"_s, u"actions"_s} << true;
    QTest::newRow("no actions") << QStringList{u"body"_s, u"body-markup"_s} << false;
    QTest::newRow("nothing listed") << QStringList() << false;
}

void TestDesktopNotifier::actionsOnlyWhereListed()
{
    QFETCH(QStringList, capabilities);
    QFETCH(bool, withActions);
    m_service->setCapabilities(capabilities);
    DesktopNotifier notifier(nullptr);
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    QSignalSpy closed(&notifier, &DesktopNotifier::closed);

    QVERIFY(showOne(notifier, u"a"_s));
    const NotificationService::Notice notice = m_service->notices().last();
    const QStringList expected = withActions ? QStringList{u"default"_s, QString()} : QStringList();
    QCOMPARE(notice.actions, expected);
    QCOMPARE(m_service->capabilityQuestions(), 1);

    // A click: reported where the service offers it; elsewhere the service only closes the
    // notice.
    if (withActions)
        m_service->click(notice.id);
    else
        emit m_service->NotificationClosed(notice.id, 2);
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 20000);
    QCOMPARE(activated.size(), withActions ? 1 : 0);

    // Asked once: the next notice goes on the answer it has.
    QVERIFY(showOne(notifier, u"b"_s));
    QCOMPARE(m_service->notices().last().actions, notice.actions);
    QCOMPARE(m_service->capabilityQuestions(), 1);
}

void TestDesktopNotifier::noticesWaitForTheAnswerInOrder()
{
    m_service->setCapabilitiesHeld(true);
    DesktopNotifier notifier(nullptr);
    QSignalSpy closed(&notifier, &DesktopNotifier::closed);
    QSignalSpy asked(m_service.get(), &NotificationService::capabilitiesAsked);
    notifier.notify(u"a"_s, u"first"_s);
    notifier.notify(u"b"_s, u"second"_s);
    const DesktopNotifier::Notice taken = notifier.notify(u"c"_s, u"taken back"_s);
    notifier.notify(u"d"_s, u"last"_s);
    notifier.close(taken);
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 20000);
    QVERIFY(m_service->notices().isEmpty());

    // The answer lists actions, so every notice that carries them was sent after it; the one
    // taken back never went and reports nothing.
    m_service->setCapabilitiesHeld(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->notices().size(), 3, 20000);
    QStringList summaries;
    for (const NotificationService::Notice& notice : m_service->notices()) {
        summaries << notice.summary;
        QCOMPARE(notice.actions, QStringList({u"default"_s, QString()}));
    }
    QCOMPARE(summaries, QStringList({u"a"_s, u"b"_s, u"d"_s}));
    QCOMPARE(m_service->capabilityQuestions(), 1);
    QVERIFY(showOne(notifier, u"e"_s));
    QCOMPARE(m_service->notices().size(), 4);
    QCOMPARE(closed.size(), 0);
}

void TestDesktopNotifier::failedQuestionStillShows()
{
    // A service that cannot say what it can do still shows the notice, without actions (the tray
    // would be a second place for a service that answers Notify), and is asked again next time.
    m_service->setCapabilitiesFailing(true);
    DesktopNotifier notifier(nullptr);
    QSignalSpy closed(&notifier, &DesktopNotifier::closed);
    QVERIFY(showOne(notifier, u"a"_s));
    QCOMPARE(m_service->notices().last().actions, QStringList());
    QCOMPARE(m_service->capabilityQuestions(), 1);

    m_service->setCapabilitiesFailing(false);
    QVERIFY(showOne(notifier, u"b"_s));
    QCOMPARE(m_service->notices().last().actions, QStringList({u"default"_s, QString()}));
    QCOMPARE(m_service->capabilityQuestions(), 2);
    QCOMPARE(closed.size(), 0);
}

void TestDesktopNotifier::newOwnerIsAskedAgain()
{
    m_service->setCapabilities({u"body"_s});
    DesktopNotifier notifier(nullptr);
    QVERIFY(showOne(notifier, u"a"_s));
    QCOMPARE(m_service->notices().last().actions, QStringList());

    // The service restarts, now with actions: the notifier asks the new one before its next
    // notice (once the bus has told this process, on the notifier's connection, of the new owner).
    QDBusServiceWatcher owner(u"org.freedesktop.Notifications"_s, QDBusConnection::sessionBus(),
                              QDBusServiceWatcher::WatchForOwnerChange);
    QSignalSpy ownerChanged(&owner, &QDBusServiceWatcher::serviceOwnerChanged);
    m_service.reset();
    m_service = std::make_unique<NotificationService>(*s_bus);
    QVERIFY(m_service->registered());
    QTRY_VERIFY_WITH_TIMEOUT(
        !ownerChanged.isEmpty() && !ownerChanged.last().value(2).toString().isEmpty(), 20000);
    QCoreApplication::processEvents();
    QVERIFY(showOne(notifier, u"b"_s));
    QCOMPARE(m_service->notices().last().actions, QStringList({u"default"_s, QString()}));
    QCOMPARE(m_service->capabilityQuestions(), 1);
}

int main(int argc, char** argv)
{
    TestHome home;
    // This process's session bus is named before the application starts.
    TestSessionBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    TestDesktopNotifier::s_bus = &bus;
    QCoreApplication app(argc, argv);
    TestDesktopNotifier test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int status = QTest::qExec(&test, argc, argv);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    return status;
}
#include "tst_desktopnotifier.moc"
