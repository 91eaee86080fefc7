/*
 * Turns an asynchronous network request into a blocking call by running a local event loop until
 * the reply finishes.
 */
#include "install/httpget.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

constexpr int kBufferSize = 1024;
constexpr int kTimeoutMs = 30000;

} // namespace

QString httpGetText(const QString& url)
{
    const QUrl address(url);
    if (!address.isValid() || address.isEmpty())
        return {};
    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not signal again, and the loop would never quit.
    // User input waits meanwhile, so no click can re-enter the caller.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    QString text;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status < 400) {
        // The answer goes into one fixed buffer that keeps room for its terminator.
        text = QString::fromLocal8Bit(reply->read(kBufferSize - 1));
    }
    // The reply goes before the manager, its parent, leaves scope.
    delete reply;
    return text;
}
