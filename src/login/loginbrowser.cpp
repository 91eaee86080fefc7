#include "login/loginbrowser.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>

LoginBrowser::LoginBrowser(QWebEngineProfile* profile)
    : BrowserHost(profile)
{
    // The page sits flush in the launcher's artwork: no scroll bars (the view has no border).
    if (QWebEnginePage* page = this->page())
        page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
}

void LoginBrowser::documentCompleted(const QString& url)
{
    Q_UNUSED(url);
    if (!m_firstDocumentSeen) {
        m_firstDocumentSeen = true;
        emit firstDocumentLoaded();
    }
    setViewRect(m_displayRect);
}

bool LoginBrowser::acceptNavigation(const QUrl& url, QWebEnginePage::NavigationType type,
                                    bool isMainFrame)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    const NavigationPolicy::Verdict verdict = m_policy.judge(url, type, isMainFrame);
    if (m_hostWindow) {
        emit navigationRequested(address);
        if (verdict == NavigationPolicy::Verdict::HandOff)
            emit gameAddressReached(address);
    }
    return verdict == NavigationPolicy::Verdict::Load;
}
