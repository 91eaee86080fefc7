#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>

// The demo portal (build/bin/corvalin-portal) as a child of the test: started on a free loopback
// port, stopped when the object goes away.
class PortalProcess final
{
public:
    PortalProcess() = default;
    ~PortalProcess();
    PortalProcess(const PortalProcess&) = delete;
    PortalProcess& operator=(const PortalProcess&) = delete;

    // Starts the portal and waits until it prints the port it listens on.
    bool start();
    void stop();

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    // baseUrl() followed by `pathAndQuery` (which begins with '/').
    QString url(const QString& pathAndQuery) const;

    // The portal's request counts per path (GET /__stats); empty when it does not answer.
    QJsonObject stats() const;
    // Requests the portal served for `path` so far.
    qint64 requestCount(const QString& path) const;

private:
    QProcess m_process;
    quint16 m_port = 0;
};
