#include "web/newwindowgate.h"

#include "web/logcategory.h"

#include <QUrl>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>

void refuseScriptWindows(QWebEnginePage* page)
{
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

bool passesNewWindowGate(const QWebEngineNewWindowRequest& request)
{
    if (request.isUserInitiated())
        return true;
    qCDebug(lcWeb).noquote() << QStringLiteral("新窗口未打开(非用户操作):%1")
                                    .arg(request.requestedUrl().toString(QUrl::FullyEncoded));
    return false;
}
