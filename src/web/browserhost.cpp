#include "web/browserhost.h"

#include "platform/urlopener.h"
#include "res/strings.h"
#include "web/newwindowgate.h"
#include "web/pagerules.h"
#include "web/renderercrashhandler.h"
#include "web/webprofile.h"

#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

class BrowserHost::Page final : public QWebEnginePage
{
public:
    Page(QWebEngineProfile* profile, BrowserHost* host)
        : QWebEnginePage(profile)
        , m_host(host)
    {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return m_host->acceptNavigation(url, type, isMainFrame);
    }

private:
    BrowserHost* m_host;
};

bool BrowserHost::showsDocument(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        return true;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // The engine's own error page (the server could not be reached), or the server's page
        // that came with an HTTP error status. A load that failed without either shows nothing.
        return info.isErrorPage() ||
               info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
    case QWebEngineLoadingInfo::LoadStartedStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus: // cancelled or replaced: nothing new shows
        break;
    }
    return false;
}

BrowserHost::BrowserHost(QWebEngineProfile* profile)
{
    m_page = new Page(profile ? profile : clientWebProfile(), this);
    refuseScriptWindows(m_page);
    applyPageRules(m_page);
    m_view = new QWebEngineView;
    m_view->setPage(m_page);
    m_view->hide();

    connect(m_page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (m_page && showsDocument(info))
                    documentCompleted(m_page->url().toString(QUrl::FullyEncoded));
            });
    connect(m_page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                // Never adopted, so nothing opens inside; the user's browser shows it instead.
                if (passesNewWindowGate(request))
                    Platform::openUrlExternally(
                        request.requestedUrl().toString(QUrl::FullyEncoded));
            });
    new RendererCrashHandler(m_page, Res::text(Res::Text::LoginPageName), [this] { return m_url; });
}

BrowserHost::~BrowserHost()
{
    delete m_view;
    delete m_page;
}

bool BrowserHost::acceptNavigation(const QUrl& url, QWebEnginePage::NavigationType type,
                                   bool isMainFrame)
{
    // A bare host has no one to hand a game address to: it loads it.
    return NavigationPolicy(NavigationPolicy::Role::Login).judge(url, type, isMainFrame) !=
           NavigationPolicy::Verdict::Refuse;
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
    m_viewRect = rect;
    return true;
}

bool BrowserHost::navigate(const QString& url)
{
    m_url = url;
    const QUrl target(url);
    if (!m_page || !target.isValid())
        return false;
    m_page->load(target);
    return true;
}

QWidget* BrowserHost::inputWidget() const
{
    return m_view ? m_view->focusProxy() : nullptr;
}
