#include "mainwnd/desktopnotifier.h"

#include "install/installpaths.h"
#include "install/shortcut.h"
#include "platform/process.h"
#include "res/strings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QUrl>

#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// The client's icon as the desktop knows it: the file the per-user installation keeps for its
// entries, while it is there, else the icon theme's, which the package installs.
QString appIcon()
{
    const QString file = clientIconPath(installedExecutable(Platform::executablePath()));
    return QFileInfo(file).isFile() ? QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)
                                    : clientIconThemeName();
}

// The "image-data" hint, (iiibiiay): width, height, row stride, alpha, bits per sample, channels,
// bytes.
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
    m_trayMessage.setSingleShot(true);
    // A little longer than the message itself, so that a click on it never comes after.
    m_trayMessage.setInterval(kTrayMessageMs + 1000);
    connect(&m_trayMessage, &QTimer::timeout, this, &DesktopNotifier::trayMessageGone);
    if (m_fallback) {
        connect(m_fallback, &QSystemTrayIcon::messageClicked, this, [this] {
            const Notice notice = m_inTray;
            if (notice == 0)
                return;
            m_inTray = 0;
            m_trayMessage.stop();
            emit activated(notice);
            emit closed(notice);
        });
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onClosed(uint, uint)));
        // Another owner of the name (the service restarted, or another took over) may be able
        // to do other things: it is asked anew.
        auto* owner =
            new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            ++m_ownerChanges;
            if (m_capabilities == Capabilities::Known)
                m_capabilities = Capabilities::Unknown;
        });
    }
}

void DesktopNotifier::setIcon(const QImage& icon)
{
    m_icon =
        icon.width() > kImageSize || icon.height() > kImageSize
            ? icon.scaled(kImageSize, kImageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : icon;
}

DesktopNotifier::Notice DesktopNotifier::notify(const QString& title, const QString& body,
                                                Notice replaces)
{
    const Notice notice = ++m_last;
    uint replacesId = 0;
    if (replaces != 0 && replaces == m_inTray) {
        // The tray's next message takes the place of the one it shows anyway.
        m_inTray = 0;
    } else if (const auto it = m_onBus.constFind(replaces); it != m_onBus.cend()) {
        // Not answered for yet: it goes once the service answers (or, still waiting, never goes
        // out), and the new one comes beside.
        if (it->id == 0) {
            close(replaces);
        } else {
            replacesId = it->id;
            m_byBusId.remove(it->id);
            m_onBus.erase(it);
        }
    }
    if (QDBusConnection::sessionBus().isConnected()) {
        m_onBus.insert(notice, {});
        m_waiting.append({notice, title, body, replacesId});
        sendWaiting();
    } else {
        showInTray(notice, title, body);
    }
    return notice;
}

void DesktopNotifier::askCapabilities()
{
    m_capabilities = Capabilities::Asking;
    const quint64 askedOf = m_ownerChanges;
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            kService, kPath, kInterface, QStringLiteral("GetCapabilities"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, askedOf] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError()) {
            // The waiting notices go without actions (where Notify fails too, to the tray), and
            // the next notice asks again.
            m_actions = false;
            m_capabilities = Capabilities::Unknown;
        } else {
            // The name has changed owner since: the answer may be of one that has gone. (The
            // owner is counted rather than compared with the reply's sender, which Qt 6.8 leaves
            // empty.)
            if (m_ownerChanges != askedOf) {
                askCapabilities();
                return;
            }
            m_actions = reply.value().contains(QStringLiteral("actions"));
            m_capabilities = Capabilities::Known;
        }
        sendAllWaiting();
    });
}

void DesktopNotifier::sendWaiting()
{
    if (m_waiting.isEmpty())
        return;
    if (m_capabilities == Capabilities::Unknown) {
        askCapabilities();
        return;
    }
    if (m_capabilities == Capabilities::Known)
        sendAllWaiting();
}

void DesktopNotifier::sendAllWaiting()
{
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting& w : waiting)
        send(w.notice, w.title, w.body, w.replacesId);
}

void DesktopNotifier::send(Notice notice, const QString& title, const QString& body,
                           uint replacesId)
{
    const auto it = m_onBus.find(notice);
    if (it == m_onBus.end()) // closed while it waited
        return;
    it->sent = true;
    QVariantMap hints;
    if (!m_icon.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageData{m_icon}));
    hints.insert(QStringLiteral("desktop-entry"), clientDesktopFileId());
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << Texts::gameName() << replacesId << appIcon() << title << body
         << (m_actions ? QStringList{kDefaultAction, QString()} : QStringList()) << hints
         << int(-1);
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, notice, title, body] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                const auto it = m_onBus.find(notice);
                if (it == m_onBus.end())
                    return;
                if (reply.isError()) {
                    // No service on this bus (or one that failed): the tray has the last word.
                    const bool closing = it->closeOnAnswer;
                    m_onBus.erase(it);
                    if (!closing)
                        showInTray(notice, title, body);
                    return;
                }
                const uint id = reply.value();
                if (it->closeOnAnswer) {
                    m_onBus.erase(it);
                    closeOnBus(id);
                    return;
                }
                it->id = id;
                m_byBusId.insert(id, notice);
            });
}

void DesktopNotifier::close(Notice notice)
{
    if (notice != 0 && notice == m_inTray) {
        // The message itself cannot be taken back; it goes with its time.
        m_inTray = 0;
        m_trayMessage.stop();
        return;
    }
    const auto it = m_onBus.find(notice);
    if (it == m_onBus.end())
        return;
    if (!it->sent) {
        // Still waiting: it never goes.
        m_onBus.erase(it);
        m_waiting.removeIf([notice](const Waiting& w) { return w.notice == notice; });
        return;
    }
    if (it->id == 0) {
        it->closeOnAnswer = true;
        return;
    }
    m_byBusId.remove(it->id);
    closeOnBus(it->id);
    m_onBus.erase(it);
}

void DesktopNotifier::closeOnBus(uint id)
{
    QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                       QStringLiteral("CloseNotification"))
        << id);
}

void DesktopNotifier::showInTray(Notice notice, const QString& title, const QString& body)
{
    if (!m_fallback || !m_fallback->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable()) {
        // Nowhere to show it: gone at once, reported once the caller knows its number.
        QMetaObject::invokeMethod(
            this, [this, notice] { emit closed(notice); }, Qt::QueuedConnection);
        return;
    }
    // The tray shows one message at a time: the earlier one is gone.
    if (m_inTray != 0)
        emit closed(m_inTray);
    m_inTray = notice;
    m_trayMessage.start();
    m_fallback->showMessage(
        title, body, m_icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(m_icon)), kTrayMessageMs);
}

void DesktopNotifier::trayMessageGone()
{
    const Notice notice = m_inTray;
    m_inTray = 0;
    if (notice != 0)
        emit closed(notice);
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action)
{
    // The signal reaches every client of the service: only our own notices count.
    const Notice notice = m_byBusId.value(id);
    if (notice == 0 || action != kDefaultAction)
        return;
    emit activated(notice);
}

void DesktopNotifier::onClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    const Notice notice = m_byBusId.take(id);
    if (notice == 0)
        return;
    m_onBus.remove(notice);
    emit closed(notice);
}
