#include "playerlogin.h"

#include "browsertest.h"
#include "launcherdriver.h"
#include "support/portalprocess.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonObject>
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

// The list may still be drawing: clicks the server at `server` until the main window shows; its
// id, or empty.
QString pickServer(ClientRun& client, QPoint server)
{
    const qint64 pid = client.process().processId();
    QString main;
    (void)QTest::qWaitFor(
        [&] {
            if (!windowOf(pid, QStringLiteral("Corvalin"), QStringLiteral("corvalin-launcher"))
                     .isEmpty())
                clickAt(client.panel(), kPanelPage.topLeft() + server);
            main = windowOf(pid, QStringLiteral("Corvalin"), QStringLiteral("corvalin-main"));
            return !main.isEmpty();
        },
        90000);
    return main;
}

QString pickFirstServer(ClientRun& client, const PortalLayout& layout)
{
    return pickServer(client, layout.server1);
}

// Logs in and picks the server at `server`: the main window's id, or empty.
QString playOn(ClientRun& client, const PortalProcess& portal, QPoint server,
               const PortalLayout& layout)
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
        main = pickServer(client, server);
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

} // namespace

QString playThrough(ClientRun& client, const PortalProcess& portal, const PortalLayout& layout,
                    int server)
{
    return playOn(client, portal, layout.server(server), layout);
}

QString playTrialGround(ClientRun& client, const PortalProcess& portal, const PortalLayout& layout)
{
    return playOn(client, portal, layout.server5, layout);
}

namespace {

constexpr QLatin1String kCanvasLayout("/play/report/arcade/layout/gl/");

} // namespace

qint64 trialGroundLayoutReports(const PortalProcess& portal)
{
    qint64 sum = 0;
    const QJsonObject paths = portal.stats().value(QStringLiteral("paths")).toObject();
    for (auto it = paths.begin(); it != paths.end(); ++it) {
        if (it.key().startsWith(kCanvasLayout))
            sum += it.value().toInteger();
    }
    return sum;
}

bool clickIntoTrialGround(const PortalProcess& portal, const QString& main, QPoint pageOrigin,
                          qint64 layoutReportsBefore)
{
    if (!QTest::qWaitFor([&] { return trialGroundLayoutReports(portal) > layoutReportsBefore; },
                         30000))
        return false;
    // The window keeps its size: the page lays the canvas out in one place, "x,y,w,h".
    QStringList box;
    const QJsonObject paths = portal.stats().value(QStringLiteral("paths")).toObject();
    for (auto it = paths.begin(); it != paths.end() && box.size() != 4; ++it) {
        if (it.key().startsWith(kCanvasLayout))
            box = it.key().mid(kCanvasLayout.size()).split(u',');
    }
    if (box.size() != 4)
        return false;
    const QPoint at(box[0].toInt() + box[2].toInt() / 2, box[1].toInt() + box[3].toInt() / 2);
    const QString shift = QStringLiteral("/play/report/arcade/key/Shift");
    const qint64 keys = portal.requestCount(shift);
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    clickAt(main, pageOrigin + at);
    // A key that does nothing in the page tells that the page has the keyboard.
    return QTest::qWaitFor(
        [&] {
            pressKey(QStringLiteral("shift"));
            return portal.requestCount(shift) > keys;
        },
        20000);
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
