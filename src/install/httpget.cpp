#include "install/httpget.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

constexpr int kBufferSize = 1024;
constexpr int kTimeoutMs = 30000;

} // namespace

HttpGet::HttpGet(const QString& url, QObject* parent)
    : QObject(parent)
{
    const QUrl address(url);
    if (!address.isValid() || address.isEmpty()) {
        const auto fail = [this] {
            finish(nullptr);
        };
        QMetaObject::invokeMethod(this, fail, Qt::QueuedConnection);
        return;
    }
    m_manager = new QNetworkAccessManager(this);
    QNetworkRequest request(address);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = m_manager->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

HttpGet::~HttpGet() = default;

void HttpGet::finish(QNetworkReply* reply)
{
    if (reply) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status < 400) {
            // The answer goes into one fixed buffer that keeps room for its terminator.
            m_text = QString::fromLocal8Bit(reply->read(kBufferSize - 1));
        }
        reply->deleteLater();
    }
    m_finished = true;
    emit finished(m_text);
}
