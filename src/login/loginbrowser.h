#pragma once

#include "web/browserhost.h"
#include "web/loadwatchdog.h"
#include "web/pagerules.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <chrono>

// The browser host of the login panel. The page stays hidden until its first document has
// loaded; that moment is reported once per object (firstDocumentLoaded(), the version check's
// moment). Every navigation of
// every frame is reported with navigationRequested() before it starts, while the browser has a
// host window. A navigation of the main frame to an http or https address that contains
// "play_gamecode" is cancelled and reported with gameAddressReached(): that address is the game
// address. Such an address in a frame is cancelled and reported as nothing more; the login
// page's other rules are the client's page rules (pagerules.h).
// The login page opened with openLoginPage() is watched (LoadWatchdog): when no document of it has
// shown within the load timeout, the load stops and the client's notice takes its place (the
// portal cannot be reached), with a retry link that opens the page again under a new watch. The
// notice is a document like any other: shown at the display rectangle, and the first document
// when it comes first.
//
//     auto browser = std::make_unique<LoginBrowser>();
//     browser->setHostWindow(panel);
//     connect(browser.get(), &LoginBrowser::gameAddressReached, panel, &Panel::takeAddress);
//     browser->openLoginPage(url);
class LoginBrowser final : public BrowserHost
{
    Q_OBJECT

public:
    explicit LoginBrowser(QWebEngineProfile* profile = nullptr);

    // The login panel's window: where the page is placed, and the condition for any report.
    void setHostWindow(QWidget* window) { m_hostWindow = window; }
    // Where the page shows once its first document has loaded (host coordinates).
    void setDisplayRect(const QRect& rect) { m_displayRect = rect; }
    QRect displayRect() const { return m_displayRect; }

    // Whether the first document has loaded.
    bool firstDocumentSeen() const { return m_firstDocumentSeen; }

    // Navigates to `url` and watches it (see above). False as navigate() is.
    bool openLoginPage(const QString& url);
    // How long the login page may take to show; for the watches started from now on.
    void setLoadTimeout(std::chrono::milliseconds timeout) { m_watchdog->setTimeout(timeout); }
    // Whether the notice stands in for the login page.
    bool showsUnreachableNotice() const { return m_noticeShown; }
    // The notice's page for the login page at `address`; its retry link has the id "retry".
    static QString unreachableNoticeHtml(const QString& address);

    // The substring of an address that marks the game address.
    static constexpr QLatin1String kGameAddressMarker = NavigationPolicy::kGameAddressMarker;

signals:
    // The first document has loaded; the page shows right after.
    void firstDocumentLoaded();
    // A navigation to `url` is about to start (a cancelled one included), reported synchronously.
    void navigationRequested(const QString& url);
    // The main frame heads for the game address `url` (cancelled), reported after
    // navigationRequested() and only while the browser has a host window.
    void gameAddressReached(const QString& url);

protected:
    QWidget* hostWindow() const override { return m_hostWindow; }
    void documentCompleted(const QString& url) override;

private:
    void showUnreachableNotice();

    QPointer<QWidget> m_hostWindow;
    QRect m_displayRect;
    bool m_firstDocumentSeen = false;
    LoadWatchdog* m_watchdog = nullptr; // a child of the page
    bool m_noticeShown = false;
};
