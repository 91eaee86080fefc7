#pragma once

#include "web/makersites.h"
#include "web/pagerules.h"

#include <QElapsedTimer>
#include <QString>
#include <QUrl>
#include <QWebEngineNotification>
#include <QWebEnginePage>

#include <memory>

class PageDialogs;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class RendererCrashHandler;

// The page of every client window, the login panel's and the game view's, which differ only in
// the Options they pass:
// - navigations follow NavigationPolicy for the role (pagerules.h), on the maker's sites as the
//   client started with (MakerSites::forClient()): the login hands a play address on them off
//   (gameAddressReached()); what the player starts off them goes to the user's browser
//   (openForPage(), at most once a second and five times a minute);
// - the page keeps the client's page rules (applyPageRules());
// - it never opens windows of its own: a request goes to the user's browser only when the
//   player's gesture asked for it (newwindowgate.h);
// - a renderer that crashes or is killed is reloaded once, then an error page stays
//   (RendererCrashHandler);
// - an observer in every frame tells the page of the player's clicks and keys (what makes a
//   navigation the player's) and of the link a click was inside. With reportsClicks, every such
//   click writes the line "单击事件:<address>" to the debug sink (a link without an address
//   writes an empty one). The observer runs in a script world of its own, so the page's scripts
//   can neither see it nor forge its reports. It also tells when the main frame's document has
//   been parsed (mainDocumentParsed()), and takes back a pointer lock from a frame that got one
//   without the player's click or key in it;
// - permissions follow NavigationPolicy::grants(), the player's last click or key and the frame
//   it was in given;
// - notifications show once presentNotifications() was called, and only from the maker's sites;
// - its dialogs (alert, confirm, prompt, the question before it is left) go through dialogs()
//   (pagedialogs.h) once its view has set an asker there; until then they are the engine's own.
// - in the game's role a frame on the maker's sites may show an element full screen (the page's
//   requestFullscreen): the page takes it and says so (fullScreenChanged()), its owner presents
//   the view to suit. Other frames, and every frame of the login's role, are refused.
class ClientPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    struct Options
    {
        NavigationPolicy::Role role = NavigationPolicy::Role::Login;
        // Names the page on the debug sink when its renderer ends.
        QString name;
        // A line on the error page telling the player how to try again; none when empty.
        QString retryHint;
        bool reportsClicks = false;
        bool scrollBars = true;
    };

    // `profile`: the client's shared one when null.
    explicit ClientPage(Options options, QWebEngineProfile* profile = nullptr,
                        QObject* parent = nullptr);

    // Remembers `url` as the page's address (what a renderer's end during the first load
    // reloads); navigate() also loads it.
    void setAddress(const QString& url);
    void navigate(const QString& url);
    const QString& address() const { return m_address; }

    NavigationPolicy::Role role() const { return m_options.role; }
    // The maker's sites, as the page was made with them.
    const MakerSites& makerSites() const { return m_policy.sites(); }

    // How long a click or key of the player's makes what the page does next the player's: the
    // engine's user-activation window.
    static constexpr qint64 kActivationWindowMs = 5000;

    // Reloads the page; after the error page, the address it stands in for.
    void refresh();

    // From now on notifications of frames on the maker's sites come out of
    // notificationArrived(). The engine hands over those of every page on the profile, so one
    // page per profile asks; each is checked again.
    void presentNotifications();

    RendererCrashHandler* crashHandler() const { return m_crashHandler; }
    PageDialogs* dialogs() const { return m_dialogs; }

    // Whether an element of the page is full screen, as the page asked.
    bool isFullScreen() const { return m_fullScreen; }
    // Ends the page's full screen, as its exitFullscreen() would; nothing when there is none.
    void leaveFullScreen();

signals:
    // A navigation of a frame to `url` is about to be judged (a refused one included).
    void navigationRequested(const QString& url);
    // The login's main frame heads for the game address `url`; the navigation is cancelled.
    void gameAddressReached(const QString& url);
    // A document finished loading and shows: a page, the engine's error page or the server's
    // page with an HTTP error status. A cancelled or stopped load completes nothing.
    void documentCompleted(const QString& url);
    // The main frame's document has been parsed (DOMContentLoaded): it shows, though its
    // pictures and other parts may still be on their way.
    void mainDocumentParsed();
    // A click inside a link was reported (reportsClicks); `href` is what went to the debug sink.
    void linkClicked(const QString& href);
    // The player clicked or pressed a key in the page (in any frame of it).
    void playerActivated();
    // A notification from one of the maker's sites, not yet shown. The page owns it until a
    // receiver takes it over (setParent).
    void notificationArrived(QWebEngineNotification* notification);
    // An element of the page went full screen (`on`), or the page is back to its frame.
    void fullScreenChanged(bool on);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message,
                          const QString& defaultValue, QString* result) override;

private:
    static bool showsDocument(const QWebEngineLoadingInfo& info);
    void observePlayer();
    void takeObserverReport(QStringView report);
    bool withinActivation(qint64 at) const;
    void onNotification(std::unique_ptr<QWebEngineNotification> notification);
    // Lets the page's requests for full screen through (the game's role), see above.
    void takeFullScreenRequests();
    void setFullScreen(bool on);

    const Options m_options;
    NavigationPolicy m_policy;
    QString m_address;
    QString m_observerPrefix; // the observer's reports start with it
    QElapsedTimer m_clock;
    qint64 m_activatedAt = -1; // the player's last click or key, on m_clock; -1: none yet
    QUrl m_activatedIn;        // the origin of the frame it was in
    QUrl m_clickedLink;        // the link of that click, if it was inside one
    bool m_notifications = false;
    bool m_fullScreen = false;
    RendererCrashHandler* m_crashHandler = nullptr; // a child of the page
    PageDialogs* m_dialogs = nullptr;               // a child of the page
};
