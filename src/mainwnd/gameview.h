#pragma once

#include "web/makersites.h"

#include <QString>
#include <QWebEngineNotification>
#include <QWebEngineView>

#include <memory>

class QWebEngineProfile;
class RendererCrashHandler;

// The view that shows the game page. Its owner navigates it once and afterwards only moves it,
// reloads it and deletes it. Pages never open windows of their own: such a request is cancelled
// and its address goes to the user's browser when the player's gesture asked for the window (a
// script's own requests are dropped, see newwindowgate.h). Every click inside a link, in any frame,
// writes "单击事件:<address>\r\n" to the debug sink; a link without an address writes an empty one.
//
// The click observer runs in a script world of its own, so the page's scripts can neither see
// it nor reach the channel it reports through.
//
// The page keeps the client's page rules (pagerules.h): a link the player clicks to a page off the
// maker's sites goes to the user's browser and the game stays.
//
// The page may show notifications once the owner asks for them (presentNotifications()), and
// then only from frames on the maker's sites; every other request is denied.
//
// A renderer that crashes or is killed does not leave a dead page: the page is loaded again once;
// if it ends again within a minute, an error page stays instead, and Refresh tries the game
// address again.
class GameView final : public QWebEngineView
{
    Q_OBJECT

public:
    // `profile`: the browser profile to use; the client's shared one when null.
    explicit GameView(QWidget* parent = nullptr, QWebEngineProfile* profile = nullptr);
    ~GameView() override;

    // Starts loading `url` (possibly empty).
    void navigate(const QString& url);
    // The maker's sites as the last navigate() found them: the portal's, the game's, the trusted.
    const MakerSites& makerSites() const;

    // Reloads the current page (the game address, when the error page stands in for it).
    void refresh();

    // From now on the page may show notifications (those of frames on the maker's sites): each
    // one comes out of notificationArrived(). The engine hands over the notifications of every
    // page on the view's profile, so one view per profile asks for them; each is checked again.
    void presentNotifications();

    // What the view does when its renderer ends abnormally.
    RendererCrashHandler* crashHandler() const { return m_crashHandler; }

    // The script world the click observer runs in.
    static constexpr quint32 kObserverWorld = 0x636c6b; // any world above the main one is isolated

signals:
    // A click inside a link was reported; `href` is what went to the debug sink.
    void linkClicked(const QString& href);
    // A notification of the page, from one of the maker's sites, not yet shown. The view owns it
    // until a receiver takes it over (setParent).
    void notificationArrived(QWebEngineNotification* notification);

protected:
    bool event(QEvent* event) override;

private:
    class Page;

    void onNewWindow(const QString& url);
    void onDocumentClick(const QString& href);
    void onNotification(std::unique_ptr<QWebEngineNotification> notification);

    Page* m_page = nullptr;
    QString m_gameUrl;                              // the address given to Navigate
    RendererCrashHandler* m_crashHandler = nullptr; // owned by the page
};
