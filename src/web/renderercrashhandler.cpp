/*
 * Reacts to the abnormal end of a page's renderer by loading the address again or, when
 * RendererRecovery says no, by putting an error page in its place. The flag for the error page and
 * the crashed address belong together: while the flag is set, the address is what a reload or a
 * retry uses. The flag falls when the page reports an address that is not a data one. Loads and
 * page changes after a crash are queued, so they run only once control is back in the event loop.
 */
#include "web/renderercrashhandler.h"

#include "res/strings.h"
#include "web/logcategory.h"

namespace {

QString reasonText(QWebEnginePage::RenderProcessTerminationStatus status)
{
    switch (status) {
    case QWebEnginePage::CrashedTerminationStatus:
        return QStringLiteral("崩溃");
    case QWebEnginePage::KilledTerminationStatus:
        return QStringLiteral("被终止");
    default:
        return QStringLiteral("异常结束");
    }
}

} // namespace

RendererCrashHandler::RendererCrashHandler(QWebEnginePage* page, QString pageName,
                                           std::function<QString()> fallbackAddress,
                                           QString retryHint, RendererRecovery::Clock clock)
    : QObject(page)
    , m_page(page)
    , m_pageName(std::move(pageName))
    , m_fallbackAddress(std::move(fallbackAddress))
    , m_retryHint(std::move(retryHint))
    , m_recovery(std::move(clock))
{
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            &RendererCrashHandler::onRenderProcessTerminated);
    // Any real address replacing the error page ends its stand-in role.
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        // setHtml() shows its text under a data address, so the error page's own arrival must not
        // clear the flag.
        if (url.scheme() != QLatin1String("data"))
            m_showingErrorPage = false;
    });
}

QUrl RendererCrashHandler::addressToReload() const
{
    // The page's own address is now that of the error page, which is no use to reload.
    if (m_showingErrorPage)
        return m_crashedUrl;
    const QUrl current = m_page ? m_page->url() : QUrl();
    if (current.isValid() && !current.isEmpty())
        return current;
    return m_fallbackAddress ? QUrl(m_fallbackAddress()) : QUrl();
}

void RendererCrashHandler::onRenderProcessTerminated(
    QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    // m_page is null once the page is being destroyed; there is nothing left to restore then.
    if (status == QWebEnginePage::NormalTerminationStatus || !m_page)
        return;
    // Taken now and copied into the queued calls, since the page's address may differ by the time
    // they run.
    const QUrl address = addressToReload();
    const QString addressText = address.toString(QUrl::FullyEncoded);
    const QString what =
        QStringLiteral("%1渲染进程%2(退出码:%3)").arg(m_pageName, reasonText(status)).arg(exitCode);

    // The engine is still inside its notification: act once it has returned.
    if (m_recovery.onAbnormalTermination() == RendererRecovery::Action::Reload) {
        qCDebug(lcWeb).noquote() << what + QStringLiteral(",重新载入:%1").arg(addressText);
        QMetaObject::invokeMethod(
            this,
            [this, address] {
                if (m_page)
                    m_page->load(address);
            },
            Qt::QueuedConnection);
        return;
    }

    qCDebug(lcWeb).noquote()
        << what + QStringLiteral(",一分钟内再次发生,不再重新载入:%1").arg(addressText);
    // An error page whose own renderer ends is not shown again: that would be the loop.
    if (m_showingErrorPage)
        return;
    // Set before the queued setHtml() runs, so a retry or another crash in between already finds
    // the remembered address.
    m_showingErrorPage = true;
    m_crashedUrl = address;
    QMetaObject::invokeMethod(
        this,
        [this, addressText] {
            if (m_page)
                m_page->setHtml(errorPageHtml(addressText, m_retryHint));
        },
        Qt::QueuedConnection);
}

bool RendererCrashHandler::retryAfterErrorPage()
{
    if (!m_showingErrorPage || !m_page)
        return false;
    // The flag stays set until the page reports the new address, so a renderer that ends before
    // that is still handled with m_crashedUrl.
    m_page->load(m_crashedUrl);
    return true;
}

QString RendererCrashHandler::errorPageHtml(const QString& address, const QString& retryHint)
{
    const QString title = Texts::pageFailedTitle();
    QString html =
        QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
            "<body style=\"font-family:sans-serif;margin:40px;color:#333;background:#fff\">"
            "<h2>%1</h2>"
            "<p>%2</p>")
            .arg(title, Texts::pageFailedExplanation());
    // The address can hold characters that mean something in HTML, so it is escaped. One arg()
    // call fills both places in a single pass; with chained calls an escape such as %20 in the
    // label or address could be read as a place marker. An empty address leaves the line out.
    if (!address.isEmpty())
        html += QStringLiteral("<p>%1<span id=\"address\">%2</span></p>")
                    .arg(Texts::pageFailedAddress(), address.toHtmlEscaped());
    if (!retryHint.isEmpty())
        html += QStringLiteral("<p>%1</p>").arg(retryHint.toHtmlEscaped());
    html += QStringLiteral("</body></html>");
    return html;
}
