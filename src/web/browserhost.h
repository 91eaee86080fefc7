#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWebEnginePage>
#include <QWebEngineView>

class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWidget;

// Hosts one browser inside a host window that a subclass names. The browser is created at once
// but placed into the host only by placeInHost(); from then on setViewRect() moves it, and
// an empty rectangle hides it while it keeps loading. Subclasses see every navigation of every
// frame before it happens (and may cancel it) and every document that completed, error pages
// included. The page keeps the client's page rules (pagerules.h). Pages never open windows of their
// own: such a request is cancelled and its address goes to the user's browser when it is http or
// https and the player's gesture asked for the window (a script's own requests are dropped, see
// newwindowgate.h). A renderer that crashes or is killed does not leave a dead page: the page is
// loaded again once; if it ends again within a minute, an error page stays.
class BrowserHost : public QObject
{
    Q_OBJECT

public:
    // `profile`: the browser profile to use; the client's own when null.
    explicit BrowserHost(QWebEngineProfile* profile = nullptr);
    // Closes the page and the view.
    ~BrowserHost() override;

    // Places the browser in the host window at the recorded rectangle (the host's whole client
    // area when that is empty). True once placed; a second call places nothing and returns true.
    // False without a browser or without a host window.
    bool placeInHost();

    // Moves the browser to `rect` (host client coordinates) once placed; an empty rectangle hides
    // it while it stays in the host. Before the placing it only records the rectangle.
    bool setViewRect(const QRect& rect);

    // Remembers `url` and starts loading it. False without a browser or for an invalid address.
    bool navigate(const QString& url);

    // The page, or null when there is no browser.
    QWebEnginePage* page() const { return m_page; }

    // The widget that receives the page's keyboard input, or null before the page has one.
    QWidget* inputWidget() const;

    // The view that shows the page (for tests and for owners that need the widget).
    QWebEngineView* view() const { return m_view; }

    QRect viewRect() const { return m_viewRect; }
    bool isPlaced() const { return m_placed; }
    // The address last given to navigate().
    const QString& requestedUrl() const { return m_url; }

protected:
    // The window that hosts the browser; the base has none.
    virtual QWidget* hostWindow() const { return nullptr; }
    // A document finished loading and shows: a page that loaded, or an error page that did, the
    // engine's own (the server could not be reached) or the server's (an HTTP error status).
    // `url` is the page's address. A cancelled or stopped load completes nothing.
    virtual void documentCompleted(const QString& url) { Q_UNUSED(url); }
    // A navigation of a frame to `url` is about to start; false stops it. The base loads what
    // the client's navigation rules let any page load (pagerules.h).
    virtual bool acceptNavigation(const QUrl& url, QWebEnginePage::NavigationType type,
                                  bool isMainFrame);

private:
    class Page;
    friend class Page;

    // Whether a finished load put a document on the page (see documentCompleted()).
    static bool showsDocument(const QWebEngineLoadingInfo& info);

    QRect m_viewRect;
    bool m_placed = false;
    QString m_url;
    QPointer<QWebEngineView> m_view;
    QPointer<QWebEnginePage> m_page;
};
