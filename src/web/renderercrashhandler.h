#pragma once

#include "web/rendererrecovery.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

// Keeps a browser page from being left dead when the process that renders it crashes or is
// killed. The first time, the page's address is loaded again and the debug sink says so. When
// that does not hold for a minute (RendererRecovery), an error page takes the page's place and
// nothing is reloaded, so a page that brings its renderer down every time cannot loop. A normal
// end of the renderer (the page closing) is left alone. Lives as a child of the page.
class RendererCrashHandler final : public QObject
{
    Q_OBJECT

public:
    // `pageName` names the page on the debug sink. `fallbackAddress` gives the address to load
    // when the page has none yet (an end during its first load). `retryHint`, when not empty, is
    // a line on the error page telling the player how to try again.
    RendererCrashHandler(QWebEnginePage* page, QString pageName,
                         std::function<QString()> fallbackAddress, QString retryHint = {},
                         RendererRecovery::Clock clock = {});

    // Whether the error page stands in for the page.
    bool isShowingErrorPage() const { return m_showingErrorPage; }

    // Loads the address the error page stands in for; false (nothing done) without one.
    bool retryAfterErrorPage();

    // The error page's text for `address`, which may be empty.
    static QString errorPageHtml(const QString& address, const QString& retryHint);

private:
    void onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status,
                                   int exitCode);
    QUrl addressToReload() const;

    QPointer<QWebEnginePage> m_page;
    QString m_pageName;
    std::function<QString()> m_fallbackAddress;
    QString m_retryHint;
    RendererRecovery m_recovery;
    bool m_showingErrorPage = false;
    QUrl m_crashedUrl; // what the error page stands in for
};
