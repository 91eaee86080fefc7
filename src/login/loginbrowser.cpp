#include "login/loginbrowser.h"

#include "login/logcategory.h"
#include "res/strings.h"

#include <QUrl>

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
    , m_watchdog(new LoadWatchdog(page(), LoadWatchdog::Shown::WhenCompleted))
{
    connect(m_watchdog, &LoadWatchdog::timedOut, this, &LoginBrowser::showUnreachableNotice);
    // Reported only while the panel hosts the page.
    connect(page(), &ClientPage::navigationRequested, this, [this](const QString& url) {
        // The notice's only way out is its retry link: the login page is asked for again.
        if (m_noticeShown && QUrl(url).scheme() != QLatin1String("data")) {
            m_noticeShown = false;
            m_watchdog->start();
        }
        if (m_hostWindow)
            emit navigationRequested(url);
    });
    connect(page(), &ClientPage::gameAddressReached, this, [this](const QString& url) {
        // The host only: the address carries the player's play code.
        qCDebug(lcLogin).noquote()
            << QStringLiteral("the login reached the game address on %1").arg(QUrl(url).host());
        if (m_hostWindow)
            emit gameAddressReached(url);
    });
}

bool LoginBrowser::openLoginPage(const QString& url)
{
    if (!navigate(url))
        return false;
    m_noticeShown = false;
    m_watchdog->start();
    return true;
}

void LoginBrowser::showUnreachableNotice()
{
    m_noticeShown = true;
    // Ends the stuck load as it replaces it; stopping it first could stop the notice too.
    page()->setHtml(unreachableNoticeHtml(page()->address()));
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

QString LoginBrowser::unreachableNoticeHtml(const QString& address)
{
    // The look of the client's other error page: the engine's light page, not the portal's.
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title><style>"
               "body{font-family:sans-serif;margin:40px;color:#333;background:#fff}"
               "#retry{display:inline-block;margin-top:12px;padding:8px 28px;border-radius:4px;"
               "background:#1a73e8;color:#fff;text-decoration:none;font-size:16px}"
               "</style></head><body>"
               "<h2>%1</h2><p>%2</p><p>%3<span id=\"address\">%4</span></p><p>%5</p>"
               "<a id=\"retry\" href=\"%4\">%6</a>"
               "</body></html>")
        .arg(Texts::loginUnreachableTitle(), Texts::pageStalledExplanation(),
             Texts::pageFailedAddress(), address.toHtmlEscaped(), Texts::loginUnreachableHint(),
             Texts::retryLoading());
}
