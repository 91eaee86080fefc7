/*
 * Finds where a portal's login page puts its fields, then logs in through a running client by
 * clicking and typing at those points. Measuring uses a browser view in this process, where
 * scripts can read element positions; the client is driven from outside with xdotool and gets only
 * the measured points. Both work with the size of the same page rectangle, which is what makes a
 * point from one usable in the other. The portal's request counts tell the login step how far an
 * attempt got.
 */
#include "playerlogin.h"

#include "browsertest.h"
#include "launcherdriver.h"
#include "support/portalprocess.h"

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

void pressKey(const QString& key)
{
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
}

void submitForm(QWebEnginePage& page, const QString& user, const QString& password)
{
    // The texts are pasted unescaped into single-quoted script strings, so they must hold no quote
    // or backslash.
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
    // Measured again because a retry happens on the page with the error, where the field has to
    // sit lower than before.
    layout.usernameAfterError = elementCentre(&page, QStringLiteral("#username"));

    submitForm(page, QStringLiteral("tester"), QStringLiteral("goldfish"));
    if (!QTest::qWaitFor([&] { return elementCentre(&page, QStringLiteral("#server-1")).x() > 0; },
                         30000))
        return std::nullopt;
    layout.server1 = elementCentre(&page, QStringLiteral("#server-1"));
    view.hide();
    if (layout.username.x() <= 0 || layout.usernameAfterError.y() <= layout.username.y())
        return std::nullopt;
    return layout;
}

bool typePlayerLogin(ClientRun& client, const PortalProcess& portal, const PortalLayout& layout)
{
    const QString login = QStringLiteral("/pc/login.phtml");
    const QString servers = QStringLiteral("/pc/servers.phtml");
    // Counted once before the loop, so a server list that arrives late from an earlier attempt
    // still counts as success in a later one.
    const qint64 listed = portal.requestCount(servers);
    bool refused = false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const qint64 tried = portal.requestCount(login);
        clickAt(client.panel(),
                kPanelPage.topLeft() + (refused ? layout.usernameAfterError : layout.username));
        pressKey(QStringLiteral("ctrl+a")); // a refused login leaves the account name filled in
        typeKeys(QStringLiteral("player"));
        pressKey(QStringLiteral("Tab"));
        typeKeys(QStringLiteral("corvalin"));
        pressKey(QStringLiteral("Return"));
        if (!QTest::qWaitFor([&] { return portal.requestCount(login) > tried; }, 15000))
            continue; // the form never went off: the same page is still there
        if (QTest::qWaitFor([&] { return portal.requestCount(servers) > listed; }, 30000))
            return true;
        // Sent, but no server list came: the next click uses the point measured with the error
        // showing.
        refused = true;
    }
    return false;
}
