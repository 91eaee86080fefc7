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
    m_pPage = new Page(profile ? profile : clientWebProfile(), this);
    refuseScriptWindows(m_pPage);
    m_pView = new QWebEngineView;
    m_pView->setPage(m_pPage);
    m_pView->hide();

    connect(m_pPage, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (m_pPage && showsDocument(info))
                    onDocumentComplete(m_pPage->url().toString(QUrl::FullyEncoded));
            });
    connect(m_pPage, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                // Never adopted, so nothing opens inside.
                if (passesNewWindowGate(request))
                    onNewWindow(request.requestedUrl().toString(QUrl::FullyEncoded));
            });
    new RendererCrashHandler(m_pPage, QStringLiteral("登录页面"), [this] { return m_strUrl; });
}

BrowserHost::~BrowserHost()
{
    delete m_pView;
    delete m_pPage;
}

void BrowserHost::onNewWindow(const QString& url)
{
    Platform::openUrlExternally(url);
}

bool BrowserHost::activateInPlace()
{
    if (!m_pView || !m_pPage)
        return false;
    QWidget* host = hostWindow();
    if (m_rcControl.isEmpty() && host)
        m_rcControl = host->rect();
    if (m_bInPlaceActive)
        return true;
    if (!host)
        return false;
    m_bInPlaceActive = true;
    m_pView->setParent(host);
    m_pView->setGeometry(m_rcControl);
    m_pView->setVisible(!m_rcControl.isEmpty());
    return true;
}

bool BrowserHost::setControlRect(const QRect& rect)
{
    if (m_bInPlaceActive) {
        if (!m_pView || !m_pView->parentWidget())
            return false;
        if (rect.isEmpty()) {
            m_pView->hide();
        } else {
            m_pView->setGeometry(rect);
            m_pView->show();
        }
    }
    m_rcControl = rect;
    return true;
}

bool BrowserHost::navigate(const QString& url)
{
    m_strUrl = url;
    const QUrl target(url);
    if (!m_pPage || !target.isValid())
        return false;
    m_pPage->load(target);
    return true;
}

QWebEnginePage* BrowserHost::webBrowser() const
{
    return m_pPage;
}

QWidget* BrowserHost::findDocumentWindow() const
{
    return m_pView ? m_pView->focusProxy() : nullptr;
}
