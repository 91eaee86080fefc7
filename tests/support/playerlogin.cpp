#include "playerlogin.h"

#include "browsertest.h"
#include "launcherdriver.h"
#include "support/portalprocess.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

void typeKeys(const QString& text)
{
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

// The window that holds the X input focus.
QString focusedWindow()
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed();
}

void submitForm(QWebEnginePage& page, const QString& user, const QString& password)
{
    runScript(&page, QStringLiteral("document.getElementById('username').value='%1';"
                                    "document.getElementById('password').value='%2';"
                                    "document.getElementById('login-form').submit();")
                         .arg(user, password));
}

} // namespace

std::optional<PortalLayout> measurePortalLayout(const PortalProcess& portal)
{
    QWebEngineProfile profile; // off the record: the probe's session stays here
    QWebEnginePage page(&profile);
    QWebEngineView view;
    view.setPage(&page);
    view.setGeometry(QRect(QPoint(0, 0), kPanelPage.size()));
    view.show();
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.load(QUrl(portal.url(QStringLiteral("/pc/index.phtml?game=cvln"))));
    if (!loaded.wait(30000))
        return std::nullopt;
    PortalLayout layout;
    layout.username = elementCentre(&page, QStringLiteral("#username"));

    submitForm(page, QStringLiteral("tester"), QStringLiteral("wrong"));
    if (!QTest::qWaitFor(
            [&] { return elementCentre(&page, QStringLiteral("#login-error")).x() > 0; }, 30000))
        return std::nullopt;
    layout.usernameAfterError = elementCentre(&page, QStringLiteral("#username"));

    submitForm(page, QStringLiteral("tester"), QStringLiteral("goldfish"));
    if (!QTest::qWaitFor([&] { return elementCentre(&page, QStringLiteral("#server-1")).x() > 0; },
                         30000))
        return std::nullopt;
    layout.server1 = elementCentre(&page, QStringLiteral("#server-1"));
    layout.server5 = elementCentre(&page, QStringLiteral("#server-5"));
    view.hide();
    if (layout.username.x() <= 0 || layout.usernameAfterError.y() <= layout.username.y())
        return std::nullopt;
    return layout;
}

bool typePlayerLogin(ClientRun& client, const PortalProcess& portal, const PortalLayout& layout)
{
    const QString login = QStringLiteral("/pc/login.phtml");
    const QString servers = QStringLiteral("/pc/servers.phtml");
    const QString account = QStringLiteral("player");
    const qint64 listed = portal.requestCount(servers);
    const qint64 tried = portal.requestCount(login);

    clickAt(client.panel(), kPanelPage.topLeft() + layout.username);
    // Keys go to the window that holds the X input focus, which the window manager hands to the
    // panel on the click: a player types once it is there, and so does the test.
    if (!QTest::qWaitFor([&] { return focusedWindow() == client.panel(); }, 10000)) {
        qWarning("the click on the account field did not give the login panel the keyboard focus");
        return false;
    }
    typeKeys(account);
    pressKey(QStringLiteral("Tab"));
    typeKeys(QStringLiteral("corvalin"));
    pressKey(QStringLiteral("Return"));
    if (!QTest::qWaitFor([&] { return portal.requestCount(login) > tried; }, 15000)) {
        qWarning("the login form was not sent: Tab, the password or Return did not reach the page");
        return false;
    }
    if (!QTest::qWaitFor([&] { return portal.requestCount(servers) > listed; }, 30000)) {
        // The portal takes only the exact account name and password: a refusal means that a
        // keystroke of either did not reach the page.
        qWarning("the portal refused the login: a keystroke of the account name or the password "
                 "did not reach the page");
        return false;
    }
    return true;
}

namespace {

// The list may still be drawing: clicks the first server until the main window shows; its id, or
// empty.
QString pickFirstServer(ClientRun& client, const PortalLayout& layout)
{
    const qint64 pid = client.process().processId();
    QString main;
    (void)QTest::qWaitFor(
        [&] {
            if (!windowOf(pid, QStringLiteral("Corvalin"), QStringLiteral("corvalin-launcher"))
                     .isEmpty())
                clickAt(client.panel(), kPanelPage.topLeft() + layout.server1);
            main = windowOf(pid, QStringLiteral("Corvalin"), QStringLiteral("corvalin-main"));
            return !main.isEmpty();
        },
        90000);
    return main;
}

} // namespace

QString playThrough(ClientRun& client, const PortalProcess& portal, const PortalLayout& layout)
{
    if (!client.waitForWindows()) {
        qWarning("the launcher did not show");
        return {};
    }
    if (!QTest::qWaitFor([&] { return client.pageShown(); }, 30000)) {
        qWarning("the login page did not show");
        return {};
    }
    QString main;
    if (typePlayerLogin(client, portal, layout)) {
        main = pickFirstServer(client, layout);
        if (main.isEmpty())
            qWarning("the main window did not show after the login");
    } else {
        qWarning("the portal never took the login");
    }
    if (main.isEmpty()) {
        if (const QString dir = qEnvironmentVariable("CORVALIN_SCREENSHOT_DIR"); !dir.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(dir).filePath(
                QStringLiteral("no-main-window-%1.png").arg(client.process().processId())));
    }
    return main;
}

QString playTrialGround(ClientRun& client, const PortalProcess& portal, const PortalLayout& layout)
{
    PortalLayout trial = layout;
    trial.server1 = layout.server5; // the server the login picks
    return playThrough(client, portal, trial);
}

QString playAgain(ClientRun& client, const PortalProcess& portal, const PortalLayout& layout)
{
    const qint64 lists = portal.requestCount(QStringLiteral("/pc/servers.phtml"));
    if (!client.waitForWindows() || !QTest::qWaitFor([&] { return client.pageShown(); }, 30000)) {
        qWarning("the launcher or its page did not show");
        return {};
    }
    // The portal answers the login page's address with the list while the session lasts, before
    // the page shows.
    if (portal.requestCount(QStringLiteral("/pc/servers.phtml")) == lists)
        return playThrough(client, portal, layout);
    return pickFirstServer(client, layout);
}
