// The game page's own full screen (requestFullscreen), for the maker's pages only.
#include "web/clientpage.h"
#include "web/logcategory.h"

#include <QWebEngineFullScreenRequest>
#include <QWebEngineSettings>

void ClientPage::takeFullScreenRequests()
{
    // Off, the engine refuses every request itself (fullscreenEnabled is false).
    settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [this](QWebEngineFullScreenRequest request) {
                // Leaving is never refused: a page must always be able to give the screen back.
                if (request.toggleOn() && !makerSites().contains(request.origin())) {
                    qCDebug(lcWeb).noquote()
                        << QStringLiteral("全屏请求已拒绝:%1").arg(request.origin().toString());
                    // The engine leaves the refused request unanswered: the frame's promise stays
                    // pending. Only a page without the setting fails at once.
                    request.reject();
                    return;
                }
                request.accept();
                setFullScreen(request.toggleOn());
            });
    // A navigation ends it through the request above; a renderer that ends takes its page's full
    // screen along, told or not.
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this] {
        leaveFullScreen();
        setFullScreen(false);
    });
}

void ClientPage::setFullScreen(bool on)
{
    if (m_fullScreen == on)
        return;
    m_fullScreen = on;
    emit fullScreenChanged(on);
}

void ClientPage::leaveFullScreen()
{
    if (m_fullScreen)
        triggerAction(QWebEnginePage::ExitFullScreen);
}
