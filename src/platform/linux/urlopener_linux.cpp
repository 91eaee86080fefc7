#include "platform/urlopener.h"

#include <QProcess>
#include <QUrl>

namespace Platform {

bool isExternallyOpenable(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool openUrlExternally(const QString& url)
{
    if (!isExternallyOpenable(url))
        return false;
    QString opener = qEnvironmentVariable("CORVALIN_URL_OPENER");
    if (opener.isEmpty())
        opener = QStringLiteral("xdg-open");
    // The canonical encoded form: no spaces or quotes for the opener to split on, and it always
    // begins with the scheme, so it can never pass for an option.
    const QString address = QUrl(url, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
    return QProcess::startDetached(opener, {address});
}

} // namespace Platform
