// A renderer that crashes or is killed, for real, under the login page's host and the game view.
#include "browsertest.h"
#include "mainwnd/gameview.h"
#include "mainwndtest.h"
#include "res/strings.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "web/browserhost.h"
#include "web/renderercrashhandler.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>
#include <signal.h>

namespace {

ClientPage::Options loginPage()
{
    ClientPage::Options options;
    options.name = Texts::loginPageName();
    return options;
}

class LoginHost final : public BrowserHost
{
public:
    LoginHost(QWebEngineProfile* profile, QWidget* host)
        : BrowserHost(profile, loginPage())
        , m_host(host)
    {}

protected:
    QWidget* hostWindow() const override { return m_host; }

private:
    QWidget* m_host;
};

// One of the two views, shown in a window of its own.
struct ViewUnderTest
{
    QString pageName; // as the debug sink names it
    QString path;     // what the portal counts for the page
    std::unique_ptr<QWidget> window;
    std::unique_ptr<LoginHost> login;
    GameView* game = nullptr;

    QWebEnginePage* page() const { return game ? game->page() : login->page(); }
};

bool waitLoad(QWebEnginePage* page, const std::function<void()>& start)
{
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    start();
    return finished.wait(30000) && finished.last().value(0).toBool();
}

QString title(QWebEnginePage* page)
{
    return runScript(page, QStringLiteral("document.title")).toString();
}

} // namespace

class TestRendererCrash final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void reloadsOnceThenShowsTheErrorPage_data();
    void reloadsOnceThenShowsTheErrorPage();
    void refreshLeavesTheErrorPageForTheGame();

private:
    void openView(const QString& which, ViewUnderTest& view);
    int endRenderer(QWebEnginePage* page, const QString& how);

    PortalProcess m_portal;
    QString m_gameUrl;
    std::unique_ptr<QWebEngineProfile> m_loginProfile;
};

void TestRendererCrash::initTestCase()
{
    QVERIFY(m_portal.start());
    m_gameUrl = loginAndPickServer(m_portal);
    QVERIFY(m_gameUrl.contains(QStringLiteral("play_gamecode")));
    // The login page on a profile without the session, so that it stays the login page.
    m_loginProfile = std::make_unique<QWebEngineProfile>();
}

void TestRendererCrash::cleanup()
{
    QCoreApplication::processEvents();
}

void TestRendererCrash::openView(const QString& which, ViewUnderTest& view)
{
    view.window = std::make_unique<QWidget>();
    view.window->resize(900, 650);
    if (which == QLatin1String("game")) {
        view.pageName = QStringLiteral("游戏页面");
        view.path = QStringLiteral("/play");
        view.game = new GameView(view.window.get());
        view.game->setGeometry(0, 30, 900, 620);
    } else {
        view.pageName = QStringLiteral("登录页面");
        view.path = QStringLiteral("/pc/index.phtml");
        view.login = std::make_unique<LoginHost>(m_loginProfile.get(), view.window.get());
        QVERIFY(view.login->setViewRect(QRect(0, 0, 900, 650)));
        QVERIFY(view.login->placeInHost());
    }
    view.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
    QVERIFY(waitLoad(view.page(), [&] {
        if (view.game)
            view.game->navigate(m_gameUrl);
        else
            view.login->navigate(m_portal.url(QStringLiteral("/pc/index.phtml?game=cvln")));
    }));
}

// Ends the page's renderer the way `how` says and waits until the engine has told the page.
// The renderer's exit code, or -1 when it did not end.
int TestRendererCrash::endRenderer(QWebEnginePage* page, const QString& how)
{
    QSignalSpy ended(page, &QWebEnginePage::renderProcessTerminated);
    if (how == QLatin1String("kill")) {
        const qint64 pid = page->renderProcessPid();
        if (pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGKILL) != 0)
            return -1;
    } else {
        page->load(QUrl(how));
    }
    if (!ended.wait(30000))
        return -1;
    return ended.first().value(1).toInt();
}

void TestRendererCrash::reloadsOnceThenShowsTheErrorPage_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("game view, renderer killed") << "game"
                                                << "kill"
                                                << "被终止";
    QTest::newRow("game view, renderer crashed") << "game"
                                                 << "chrome://crash"
                                                 << "崩溃";
    QTest::newRow("login page, renderer killed") << "login"
                                                 << "kill"
                                                 << "被终止";
    QTest::newRow("login page, renderer crashed") << "login"
                                                  << "chrome://crash"
                                                  << "崩溃";
}

void TestRendererCrash::reloadsOnceThenShowsTheErrorPage()
{
    QFETCH(QString, which);
    QFETCH(QString, how);
    QFETCH(QString, reason);

    ViewUnderTest view;
    openView(which, view);
    if (QTest::currentTestFailed())
        return;
    QWebEnginePage* page = view.page();
    const QString address = page->url().toString(QUrl::FullyEncoded);
    const QString pageTitle = title(page);
    QVERIFY(!pageTitle.isEmpty());
    const qint64 firstRenderer = page->renderProcessPid();
    const qint64 served = m_portal.requestCount(view.path);
    QVERIFY(served > 0);
    DebugLines sink;

    // First end: the same address is asked of the portal once more and shown again.
    QSignalSpy loads(page, &QWebEnginePage::loadFinished);
    const int exitCode = endRenderer(page, how);
    QVERIFY(exitCode >= 0);
    QVERIFY(loads.wait(30000));
    QVERIFY(loads.last().value(0).toBool());
    QCOMPARE(page->url().toString(QUrl::FullyEncoded), address);
    QCOMPARE(title(page), pageTitle);
    QCOMPARE(m_portal.requestCount(view.path), served + 1);
    QVERIFY(page->renderProcessPid() > 0);
    QVERIFY(page->renderProcessPid() != firstRenderer);
    QCOMPARE(sink.lines(), QStringList{QStringLiteral("%1渲染进程%2(退出码:%3),重新载入:%4\r\n")
                                           .arg(view.pageName, reason)
                                           .arg(exitCode)
                                           .arg(address)});

    // Second end within the minute: the error page stands and the portal is not asked again.
    sink.clear();
    loads.clear();
    QVERIFY(endRenderer(page, how) >= 0);
    QVERIFY(loads.wait(30000));
    QCOMPARE(page->url().scheme(), QStringLiteral("data"));
    QCOMPARE(title(page), QStringLiteral("页面无法显示"));
    QCOMPARE(runScript(page, QStringLiteral("document.getElementById('address').textContent"))
                 .toString(),
             address);
    QCOMPARE(m_portal.requestCount(view.path), served + 1);
    QCOMPARE(loads.size(), 1);
    const QStringList lines = sink.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(view.pageName + QStringLiteral("渲染进程") + reason) &&
                 lines.first().contains(QStringLiteral("不再重新载入")),
             qPrintable(lines.first()));
}

// In the main window F5 and the refresh button call Refresh: on the error page that means the
// game again, not the error page once more.
void TestRendererCrash::refreshLeavesTheErrorPageForTheGame()
{
    ViewUnderTest view;
    openView(QStringLiteral("game"), view);
    if (QTest::currentTestFailed())
        return;
    QWebEnginePage* page = view.page();
    const QString pageTitle = title(page);
    QSignalSpy loads(page, &QWebEnginePage::loadFinished);
    QVERIFY(endRenderer(page, QStringLiteral("kill")) >= 0);
    QVERIFY(loads.wait(30000));
    loads.clear();
    QVERIFY(endRenderer(page, QStringLiteral("kill")) >= 0);
    QVERIFY(loads.wait(30000));
    QVERIFY(view.game->crashHandler()->isShowingErrorPage());

    const qint64 served = m_portal.requestCount(view.path);
    QVERIFY(waitLoad(page, [&] { view.game->refresh(); }));
    QCOMPARE(title(page), pageTitle);
    QCOMPARE(m_portal.requestCount(view.path), served + 1);
    QVERIFY(!view.game->crashHandler()->isShowingErrorPage());
    // Refresh is an ordinary reload again.
    QVERIFY(waitLoad(page, [&] { view.game->refresh(); }));
    QCOMPARE(title(page), pageTitle);
}

CORVALIN_BROWSER_TEST_MAIN(TestRendererCrash)
#include "tst_renderercrash.moc"
