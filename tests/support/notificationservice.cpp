#include "notificationservice.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QTest>
#include <QUuid>

#include <utility>

TestSessionBus::TestSessionBus()
    : m_connectionName(QStringLiteral("test-bus-") + QUuid::createUuid().toString(QUuid::Id128))
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    // Waited for without an event loop: a test may need its bus before the application exists.
    if (!m_daemon.waitForStarted(10000))
        return;
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
    }
    if (m_daemon.canReadLine())
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

TestSessionBus::~TestSessionBus()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

QDBusConnection TestSessionBus::connection() const
{
    return QDBusConnection::connectToBus(m_address, m_connectionName);
}

namespace {

// The "image-data" hint: (iiibiiay).
QImage imageFromHint(const QVariant& hint)
{
    if (!hint.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument argument = hint.value<QDBusArgument>();
    int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray data;
    argument.beginStructure();
    argument >> width >> height >> stride >> alpha >> bits >> channels >> data;
    argument.endStructure();
    if (width <= 0 || height <= 0 || bits != 8 || (channels != 3 && channels != 4) ||
        data.size() < qsizetype(stride) * height)
        return {};
    const QImage wrapped(reinterpret_cast<const uchar*>(data.constData()), width, height, stride,
                         channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    return wrapped.copy();
}

} // namespace

NotificationService::NotificationService(const TestSessionBus& bus, QObject* parent)
    : QObject(parent)
    , m_connection(bus.connection())
{
    m_registered = m_connection.isConnected() &&
                   m_connection.registerObject(
                       QStringLiteral("/org/freedesktop/Notifications"), this,
                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                   m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

NotificationService::~NotificationService()
{
    if (m_registered) {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
}

uint NotificationService::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                 const QString& summary, const QString& body,
                                 const QStringList& actions, const QVariantMap& hints,
                                 int expireTimeout)
{
    Q_UNUSED(expireTimeout);
    Notice notice;
    notice.id = replacesId != 0 ? replacesId : m_nextId++;
    notice.appName = appName;
    notice.appIcon = appIcon;
    notice.summary = summary;
    notice.body = body;
    notice.actions = actions;
    notice.hints = hints;
    notice.image = imageFromHint(hints.value(QStringLiteral("image-data")));
    m_notices << notice;
    emit noticeArrived();
    return notice.id;
}

void NotificationService::CloseNotification(uint id)
{
    emit NotificationClosed(id, 3);
}

QStringList NotificationService::GetCapabilities()
{
    ++m_capabilityQuestions;
    emit capabilitiesAsked();
    if (m_capabilitiesFail) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("no capabilities today"));
        return {};
    }
    if (m_capabilitiesHeld) {
        setDelayedReply(true);
        m_heldQuestions << message();
        return {};
    }
    return m_capabilities;
}

void NotificationService::setCapabilitiesHeld(bool held)
{
    m_capabilitiesHeld = held;
    if (held)
        return;
    for (const QDBusMessage& question : std::exchange(m_heldQuestions, {}))
        m_connection.send(question.createReply(QVariant(m_capabilities)));
}

QString NotificationService::GetServerInformation(QString& vendor, QString& version,
                                                  QString& specVersion)
{
    vendor = QStringLiteral("corvalin-tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test notifications");
}

void NotificationService::click(uint id)
{
    emit ActionInvoked(id, QStringLiteral("default"));
    emit NotificationClosed(id, 2);
}
