#pragma once

#include "web/clientpage.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWebEngineView>

class QWebEngineProfile;
class QWidget;

// A client page (clientpage.h) shown in a host window that a subclass names. The view is created
// at once but placed into the host only by placeInHost(); from then on setViewRect() moves it, and
// an empty rectangle hides it while it keeps loading. Subclasses see every document that
// completed, error pages included.
class BrowserHost : public QObject
{
    Q_OBJECT

public:
    // `profile`: the browser profile to use; the client's own when null. `options`: what the page
    // is (the login's, unless told otherwise).
    explicit BrowserHost(QWebEngineProfile* profile = nullptr, ClientPage::Options options = {});
    // Closes the page and the view.
    ~BrowserHost() override;

    // Places the view in the host window at the recorded rectangle (the host's whole rectangle
    // when that is empty). True once placed; a second call places nothing and returns true.
    // False without a browser or without a host window.
    bool placeInHost();

    // Moves the view to `rect` (host coordinates) once placed; an empty rectangle hides
    // it while it stays in the host. Before the placing it only records the rectangle.
    bool setViewRect(const QRect& rect);

    // Remembers `url` and starts loading it. False without a browser or for an invalid address.
    bool navigate(const QString& url);

    // The page, or null when there is no browser.
    ClientPage* page() const { return m_page; }

    // The widget that receives the page's keyboard input, or null before the page has one.
    QWidget* inputWidget() const;

    // The view that shows the page (for tests and for owners that need the widget).
    QWebEngineView* view() const { return m_view; }

    QRect viewRect() const { return m_viewRect; }
    bool isPlaced() const { return m_placed; }
    // The address last given to navigate().
    QString requestedUrl() const { return m_page ? m_page->address() : QString(); }

protected:
    // The window that hosts the browser; the base has none.
    virtual QWidget* hostWindow() const { return nullptr; }
    // A document finished loading and shows (ClientPage::documentCompleted()). `url` is the
    // page's address.
    virtual void documentCompleted(const QString& url) { Q_UNUSED(url); }

private:
    QRect m_viewRect;
    bool m_placed = false;
    QPointer<QWebEngineView> m_view;
    QPointer<ClientPage> m_page;
};
