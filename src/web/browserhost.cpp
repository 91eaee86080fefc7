#include "web/browserhost.h"

#include "platform/urlopener.h"
#include "web/newwindowgate.h"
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
        Q_UNUSED(type);
        Q_UNUSED(isMainFrame);
        bool cancel = false;
        m_host->onBeforeNavigate(url.toString(QUrl::FullyEncoded), &cancel);
        return !cancel;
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
    m_view = new QWebEngineView;
    m_view->setPage(m_page);
    m_view->hide();

    connect(m_page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (m_page && showsDocument(info))
                    onDocumentComplete(m_page->url().toString(QUrl::FullyEncoded));
            });
    connect(m_page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                // Never adopted, so nothing opens inside.
                if (passesNewWindowGate(request))
                    onNewWindow(request.requestedUrl().toString(QUrl::FullyEncoded));
            });
    new RendererCrashHandler(m_page, QStringLiteral("登录页面"), [this] { return m_url; });
}

BrowserHost::~BrowserHost()
{
    delete m_view;
    delete m_page;
}

void BrowserHost::onNewWindow(const QString& url)
{
    Platform::openUrlExternally(url);
}

bool BrowserHost::activateInPlace()
{
    if (!m_view || !m_page)
        return false;
    QWidget* host = hostWindow();
    if (m_controlRect.isEmpty() && host)
        m_controlRect = host->rect();
    if (m_inPlaceActive)
        return true;
    if (!host)
        return false;
    m_inPlaceActive = true;
    m_view->setParent(host);
    m_view->setGeometry(m_controlRect);
    m_view->setVisible(!m_controlRect.isEmpty());
    return true;
}

bool BrowserHost::setControlRect(const QRect& rect)
{
    if (m_inPlaceActive) {
        if (!m_view || !m_view->parentWidget())
            return false;
        if (rect.isEmpty()) {
            m_view->hide();
        } else {
            m_view->setGeometry(rect);
            m_view->show();
        }
    }
    m_controlRect = rect;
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

QWebEnginePage* BrowserHost::webBrowser() const
{
    return m_page;
}

QWidget* BrowserHost::findDocumentWindow() const
{
    return m_view ? m_view->focusProxy() : nullptr;
}
