#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QImage>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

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
// records what it is asked to show and clicks a notice as a player would. What it says it can do
// (GetCapabilities) is set by the test; it may hold its answers back, or fail the question.
class NotificationService final : public QObject, protected QDBusContext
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
        QString appIcon;
        QStringList actions;
        QVariantMap hints; // "image-data" as it came, the others as plain values
        QImage image;      // from the "image-data" hint, null without one
    };

    // Registers on `bus`; registered() says whether that worked.
    explicit NotificationService(const TestSessionBus& bus, QObject* parent = nullptr);
    ~NotificationService() override;
    bool registered() const { return m_registered; }

    const QList<Notice>& notices() const { return m_notices; }
    // The player clicks notice `id`: its default action, then it closes.
    void click(uint id);

    // What GetCapabilities answers from now on ("actions" and "body" unless set).
    void setCapabilities(const QStringList& capabilities) { m_capabilities = capabilities; }
    // While held, GetCapabilities is not answered; releasing answers every question held.
    void setCapabilitiesHeld(bool held);
    // GetCapabilities answers with an error from now on.
    void setCapabilitiesFailing(bool failing) { m_capabilitiesFail = failing; }
    // How often GetCapabilities was asked.
    int capabilityQuestions() const { return m_capabilityQuestions; }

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
    // Not on the bus: a notice arrived; GetCapabilities was asked.
    void noticeArrived();
    void capabilitiesAsked();

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    uint m_nextId = 1;
    QList<Notice> m_notices;
    QStringList m_capabilities = {QStringLiteral("actions"), QStringLiteral("body")};
    bool m_capabilitiesHeld = false;
    bool m_capabilitiesFail = false;
    int m_capabilityQuestions = 0;
    QList<QDBusMessage> m_heldQuestions;
};
