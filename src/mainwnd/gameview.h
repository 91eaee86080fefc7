#pragma once

#include "web/clientpage.h"

#include <QString>
#include <QWebEngineView>

#include <chrono>

class LoadWatchdog;
class QWebEngineProfile;
class RendererCrashHandler;

// The view that shows the game page: a client page (clientpage.h) in the game's role. Its owner
// navigates it once and afterwards only moves it, reloads it and deletes it. Every click inside
// a link goes to the debug sink. Its main frame never leaves the maker's sites: what the player
// starts off them goes to the user's browser and the game stays, what the page starts by itself
// goes nowhere; after the error page, Refresh tries the game address again. Once told to, it
// watches its loads (watchLoading()). Its page's downloads from the maker's sites are saved in the
// player's download folder (PageDownloads of its profile, whose notices its owner shows); its
// page's questions (alert, confirm, prompt, leaving) are asked in the skinned box
// (pagedialogbox.h). While the page shows an element full screen (its own request,
// ClientPage::fullScreenChanged()), Escape ends that and nothing else.
class GameView final : public QWebEngineView
{
    Q_OBJECT

public:
    // `profile`: the browser profile to use; the client's shared one when null.
    explicit GameView(QWidget* parent = nullptr, QWebEngineProfile* profile = nullptr);
    ~GameView() override;

    ClientPage* page() const { return m_page; }

    // Starts loading `url` (possibly empty).
    void navigate(const QString& url);
    // The maker's sites: the portal's and the trusted ones, fixed when the client started.
    const MakerSites& makerSites() const { return m_page->makerSites(); }

    // Reloads the current page (the game address, when the error page stands in for it or the
    // last load was stopped for showing nothing in time).
    void refresh();

    // From now on every navigate() and refresh() is watched: when the main frame's document has
    // not been parsed (nor any document completed) within `timeout`, the load stops and
    // loadTimedOut() follows. Parsed is enough: a game's pictures and sounds may take long.
    void watchLoading(std::chrono::milliseconds timeout);

    // From now on the page may show notifications (ClientPage::presentNotifications()).
    void presentNotifications() { m_page->presentNotifications(); }

    // What the view does when its renderer ends abnormally.
    RendererCrashHandler* crashHandler() const { return m_page->crashHandler(); }

signals:
    // A click inside a link was reported; `href` is what went to the debug sink.
    void linkClicked(const QString& href);
    // A notification of the page, from one of the maker's sites, not yet shown. The page owns it
    // until a receiver takes it over (setParent).
    void notificationArrived(QWebEngineNotification* notification);
    // A watched load showed nothing in time and has been stopped (watchLoading()).
    void loadTimedOut();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startWatch();

    ClientPage* m_page = nullptr;
    LoadWatchdog* m_watchdog = nullptr; // a child of the page, once watching
    bool m_loadStopped = false;         // the last watched load showed nothing and was stopped
    bool m_watchHeld = false;           // a watch waits while a question of the page's is open
};
