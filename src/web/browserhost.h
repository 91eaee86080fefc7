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
// but placed into the host only by ActivateInPlace; from then on SetControlRect moves it, and an
// empty rectangle hides it while it keeps loading. Subclasses see every navigation of every
// frame before it happens (and may cancel it) and every document that completed, error pages
// included. Pages never open windows of their own: such a request is cancelled and its address
// goes to the user's browser when it is http or https and the player's gesture asked for the
// window (a script's own requests are dropped, see newwindowgate.h). A renderer that crashes or is
// killed does not leave a dead page: the page is loaded again once; if it ends again within a
// minute, an error page stays.
class BrowserHost : public QObject
{
    Q_OBJECT

public:
    // `profile`: the browser profile to use; the client's own when null.
    explicit BrowserHost(QWebEngineProfile* profile = nullptr);
    // Closes the page and the view.
    ~BrowserHost() override;

    // Places the browser in the host window at the recorded rectangle (the host's whole client
    // area when that is empty). True once active; a second call activates nothing and returns
    // true. False without a browser or without a host window.
    bool activateInPlace();

    // Moves the browser to `rect` (host client coordinates) while active; an empty rectangle
    // hides it without deactivating it. Before activation it only records the rectangle.
    bool setControlRect(const QRect& rect);

    // Remembers `url` and starts loading it. False without a browser or for an invalid address.
    bool navigate(const QString& url);

    // The page, or null when there is no browser.
    QWebEnginePage* webBrowser() const;

    // The widget that receives the page's keyboard input, or null before the page has one.
    QWidget* findDocumentWindow() const;

    // The view that shows the page (for tests and for owners that need the widget).
    QWebEngineView* view() const { return m_view; }

    QRect controlRect() const { return m_controlRect; }
    bool isInPlaceActive() const { return m_inPlaceActive; }
    const QString& lastNavigateTarget() const { return m_url; }

    // Where a subclass shows the browser when it decides to; the base only clears it.
    QRect m_displayRect;

protected:
    // The window that hosts the browser; the base has none.
    virtual QWidget* hostWindow() const { return nullptr; }
    // A document finished loading and shows: a page that loaded, or an error page that did, the
    // engine's own (the server could not be reached) or the server's (an HTTP error status).
    // `url` is the page's address. A cancelled or stopped load completes nothing.
    virtual void onDocumentComplete(QString url) { Q_UNUSED(url); }
    // A navigation of any frame is about to start; set *cancel to stop it.
    virtual void onBeforeNavigate(QString url, bool* cancel)
    {
        Q_UNUSED(url);
        Q_UNUSED(cancel);
    }

private:
    class Page;
    friend class Page;

    // Whether a finished load put a document on the page (see OnDocumentComplete).
    static bool showsDocument(const QWebEngineLoadingInfo& info);

    void onNewWindow(const QString& url);

    QRect m_controlRect;
    bool m_inPlaceActive = false;
    QString m_url;
    QPointer<QWebEngineView> m_view;
    QPointer<QWebEnginePage> m_page;
};
