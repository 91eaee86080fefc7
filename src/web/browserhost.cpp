/*
 * Ties a client page to the view that shows it and passes each completed document on to the
 * subclass's handler. The view starts hidden and without a parent. Placing it makes it the host
 * window's child, and later rectangles then act on it directly.
 */
#include "web/browserhost.h"

#include <QUrl>
#include <QWebEngineView>

BrowserHost::BrowserHost(QWebEngineProfile* profile, ClientPage::Options options)
{
    m_page = new ClientPage(std::move(options), profile);
    m_view = new QWebEngineView;
    m_view->setPage(m_page);
    m_view->hide();
    connect(m_page, &ClientPage::documentCompleted, this,
            [this](const QString& url) { documentCompleted(url); });
}

BrowserHost::~BrowserHost()
{
    // If the host was destroyed first, it took its child view along; the QPointer is null then and
    // this delete does nothing.
    delete m_view;
    delete m_page;
}

bool BrowserHost::placeInHost()
{
    if (!m_view || !m_page)
        return false;
    QWidget* host = hostWindow();
    if (m_viewRect.isEmpty() && host)
        m_viewRect = host->rect();
    if (m_placed)
        return true;
    if (!host)
        return false;
    m_placed = true;
    m_view->setParent(host);
    m_view->setGeometry(m_viewRect);
    // setParent() leaves a widget hidden, so it must be shown again here.
    m_view->setVisible(!m_viewRect.isEmpty());
    return true;
}

bool BrowserHost::setViewRect(const QRect& rect)
{
    if (m_placed) {
        if (!m_view || !m_view->parentWidget())
            return false;
        if (rect.isEmpty()) {
            m_view->hide();
        } else {
            m_view->setGeometry(rect);
            m_view->show();
        }
    }
    // Not reached when a placed view is gone or has no parent, so the old rectangle stays
    // recorded.
    m_viewRect = rect;
    return true;
}

bool BrowserHost::navigate(const QString& url)
{
    if (!m_page)
        return false;
    if (!QUrl(url).isValid()) {
        // The rejected address is still recorded, so requestedUrl() returns it although nothing
        // loads.
        m_page->setAddress(url);
        return false;
    }
    m_page->navigate(url);
    return true;
}

QWidget* BrowserHost::inputWidget() const
{
    return m_view ? m_view->focusProxy() : nullptr;
}
