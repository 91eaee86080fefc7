#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// A session bus of the test's own (a dbus-daemon child) while the object lives. Clients started
// with address() as DBUS_SESSION_BUS_ADDRESS talk to it. It may be made before the application
// object (as the toolkit may open the process's session bus while the application starts).
class TestSessionBus final
{
public:
    TestSessionBus();
    ~TestSessionBus();
    TestSessionBus(const TestSessionBus&) = delete;
    TestSessionBus& operator=(const TestSessionBus&) = delete;

    QString address() const { return m_address; }
    // The test's own connection to the bus.
    QDBusConnection connection() const;

private:
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
};

// A desktop's notification service (org.freedesktop.Notifications) on a TestSessionBus: it
// records what it is asked to show and clicks a notice as a player would.
class NotificationService final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notice
    {
        uint id = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QImage image; // from the "image-data" hint, null without one
    };

    // Registers on `bus`; registered() says whether that worked.
    explicit NotificationService(const TestSessionBus& bus, QObject* parent = nullptr);
    ~NotificationService() override;
    bool registered() const { return m_registered; }

    const QList<Notice>& notices() const { return m_notices; }
    // The player clicks notice `id`: its default action, then it closes.
    void click(uint id);

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);
    // Not on the bus: a notice arrived.
    void noticeArrived();

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    uint m_nextId = 1;
    QList<Notice> m_notices;
};
