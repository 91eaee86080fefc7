#include "login/loginbrowser.h"

#include "res/strings.h"

namespace {

ClientPage::Options loginPage()
{
    ClientPage::Options options;
    options.role = NavigationPolicy::Role::Login;
    options.name = Texts::loginPageName();
    // The page sits flush in the launcher's artwork: no scroll bars (the view has no border).
    options.scrollBars = false;
    return options;
}

} // namespace

LoginBrowser::LoginBrowser(QWebEngineProfile* profile)
    : BrowserHost(profile, loginPage())
{
    // Reported only while the panel hosts the page.
    connect(page(), &ClientPage::navigationRequested, this, [this](const QString& url) {
        if (m_hostWindow)
            emit navigationRequested(url);
    });
    connect(page(), &ClientPage::gameAddressReached, this, [this](const QString& url) {
        if (m_hostWindow)
            emit gameAddressReached(url);
    });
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
