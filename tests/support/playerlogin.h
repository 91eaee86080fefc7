#pragma once

#include <QPoint>
#include <QRect>

#include <optional>

class ClientRun;
class PortalProcess;

// The login page's place inside the launcher's panel, in panel coordinates.
inline constexpr QRect kPanelPage(337, 175, 986, 526);

// Where the demo portal's form and first server lie in a page of the panel's size, measured in a
// view of this process laid out like the client's.
struct PortalLayout
{
    QPoint username;           // the account field of a fresh login page
    QPoint usernameAfterError; // the same field below the notice of a failed login
    QPoint server1;            // the first server's link in the server list
    QPoint server5;            // server 5's, the trial ground's

    // The link of server `number` (1 or 5).
    QPoint server(int number) const { return number == 5 ? server5 : server1; }
};

std::optional<PortalLayout> measurePortalLayout(const PortalProcess& portal);

// Logs in as the demo player the way a player does: click the account field, type, Tab, type,
// Enter. Checks that the account field holds exactly what was typed and fails (false, with a
// warning that says which step) when a keystroke went missing, when the form was not sent or when
// the portal refused the login; nothing is typed twice. True once the portal has served the
// server list to the client.
bool typePlayerLogin(ClientRun& client, const PortalProcess& portal, const PortalLayout& layout);

// Waits for the launcher, logs in as the player and picks server `server` (1, or 5: the trial
// ground); the main window's X11 id once it is on the screen, or empty. With
// CORVALIN_SCREENSHOT_DIR set, a failure leaves a screenshot.
QString playThrough(ClientRun& client, const PortalProcess& portal, const PortalLayout& layout,
                    int server = 1);

// playThrough picking server 5, the trial ground (portal/README.md), in place of server 1.
QString playTrialGround(ClientRun& client, const PortalProcess& portal, const PortalLayout& layout);

// On the trial ground's page in the main window `main`, whose page starts at `pageOrigin` in the
// window, once the page has reported where its canvas lies (more than `layoutReportsBefore` such
// reports in all): clicks the canvas where the page says it lies, as a player clicks into a game;
// true once a key reaches the page.
bool clickIntoTrialGround(const PortalProcess& portal, const QString& main, QPoint pageOrigin,
                          qint64 layoutReportsBefore);
// How often the trial ground has reported where its canvas lies, so far.
qint64 trialGroundLayoutReports(const PortalProcess& portal);

// playThrough for a client started again in a home where it is logged in already: when the
// launcher's page is the server list, picks server 1 without logging in; otherwise logs in.
QString playAgain(ClientRun& client, const PortalProcess& portal, const PortalLayout& layout);
