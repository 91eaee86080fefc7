#include "login/loginbrowser.h"

#include "update/versioncheck.h"
#include "web/commandevent.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineSettings>

QString g_strLastNavigateUrl;

LoginBrowser::LoginBrowser(QWebEngineProfile* profile)
    : BrowserHost(profile)
    , m_versionCheck(checkClientVersion)
{
    // The page sits flush in the launcher's artwork: no scroll bars (the view has no border).
    if (QWebEnginePage* page = webBrowser())
        page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
}

void LoginBrowser::onDocumentComplete(QString url)
{
    Q_UNUSED(url);
    if (m_versionCheckDone == 0) {
        if (m_versionCheck)
            m_versionCheck();
        m_versionCheckDone = 1;
    }
    setControlRect(m_displayRect);
}

void LoginBrowser::onBeforeNavigate(QString url, bool* cancel)
{
    if (url.contains(QLatin1String("play_gamecode"), Qt::CaseSensitive))
        *cancel = true;
    if (m_hostWnd) {
        g_strLastNavigateUrl = url;
        CommandEvent command(ID_LOGIN_NAVIGATE);
        QCoreApplication::sendEvent(m_hostWnd, &command);
    }
}
