#include "mainwnd/desktopnotifier.h"

#include "res/strings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, bytes.
struct ImageData
{
    QImage image;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ImageData& data)
{
    const QImage rgba = data.image.convertToFormat(QImage::Format_RGBA8888);
    argument.beginStructure();
    argument << rgba.width() << rgba.height() << int(rgba.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ImageData&)
{
    // Only ever sent.
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(ImageData)

DesktopNotifier::DesktopNotifier(QSystemTrayIcon* fallback, QObject* parent)
    : QObject(parent)
    , m_fallback(fallback)
{
    qDBusRegisterMetaType<ImageData>();
    if (m_fallback)
        connect(m_fallback, &QSystemTrayIcon::messageClicked, this, &DesktopNotifier::activated);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onClosed(uint, uint)));
    }
}

void DesktopNotifier::setIcon(const QImage& icon)
{
    m_icon = icon;
}

void DesktopNotifier::notify(const QString& title, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        showInTray(title, body);
        return;
    }
    QVariantMap hints;
    if (!m_icon.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageData{m_icon}));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << Res::loadString(Res::IDS_GAME_NAME) << uint(0) << QString() << title << body
         << QStringList{kDefaultAction, QString()} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, body] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            // No service on this bus (or one that failed): the tray has the last word.
            showInTray(title, body);
            return;
        }
        m_open.insert(reply.value());
    });
}

void DesktopNotifier::showInTray(const QString& title, const QString& body)
{
    if (!m_fallback)
        return;
    m_fallback->showMessage(title, body,
                            m_icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(m_icon)));
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action)
{
    // The signal reaches every client of the service: only our own notices count.
    if (!m_open.contains(id) || action != kDefaultAction)
        return;
    emit activated();
}

void DesktopNotifier::onClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    m_open.remove(id);
}
