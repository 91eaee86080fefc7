#include "portalprocess.h"

#include "testhome.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

PortalProcess::~PortalProcess()
{
    stop();
}

bool PortalProcess::start()
{
    stop();
    m_process.setProgram(builtBinary(QStringLiteral("corvalin-portal")));
    m_process.setArguments({QStringLiteral("0")});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return false;

    static const QRegularExpression line(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray out;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && !out.contains('\n')) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        out += m_process.readAllStandardOutput();
    }
    const auto match = line.match(QString::fromUtf8(out));
    if (!match.hasMatch()) {
        stop();
        return false;
    }
    m_port = match.captured(1).toUShort();
    return m_port != 0;
}

void PortalProcess::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    m_port = 0;
}

QString PortalProcess::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString PortalProcess::url(const QString& pathAndQuery) const
{
    return baseUrl() + pathAndQuery;
}

QJsonObject PortalProcess::stats() const
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url(QStringLiteral("/__stats")))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->isFinished() ? reply->readAll() : QByteArray();
    reply->abort();
    reply->deleteLater();
    return QJsonDocument::fromJson(body).object();
}

qint64 PortalProcess::requestCount(const QString& path) const
{
    return stats().value(QStringLiteral("paths")).toObject().value(path).toInteger();
}
