#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QSystemTrayIcon;

// Short notices on the desktop. They go to the freedesktop notification service on the session
// bus, sent by the game's name with the game's icon as their picture, the client's icon (the
// installation's file, else the icon theme's name) and its desktop entry; where no service
// answers, to the tray icon's message. Each notice has a number of this notifier's own, known at
// once whichever way it is shown.
//
// The service is asked for its capabilities once per owner of its name, and notices wait in
// order for the answer. A click is asked for (the "default" action) only from a service that
// lists "actions"; elsewhere a click on a notice reports nothing (the service closes it, which
// reports closed()).
class DesktopNotifier final : public QObject
{
    Q_OBJECT

public:
    using Notice = quint64;

    // How long the tray's message stays (its own default).
    static constexpr int kTrayMessageMs = 10000;
    // The picture's largest side: enough for a notice, small enough for one bus message.
    static constexpr int kImageSize = 64;

    // `fallback` shows the notices while no notification service answers (may be null).
    explicit DesktopNotifier(QSystemTrayIcon* fallback, QObject* parent = nullptr);

    // The picture every notice carries, as pixels (the service needs no file for it).
    void setIcon(const QImage& icon);
    const QImage& icon() const { return m_icon; }

    // Shows a notice. `replaces`, a notice of this notifier still shown, gives its place up to
    // the new one and reports nothing more.
    Notice notify(const QString& title, const QString& body, Notice replaces = 0);
    // Takes a notice off the desktop; it reports nothing more.
    void close(Notice notice);

signals:
    // The player clicked the notice.
    void activated(DesktopNotifier::Notice notice);
    // The notice is gone without close(): clicked, dismissed, expired, or the tray's next
    // message took its place. Never before notify() has returned it.
    void closed(DesktopNotifier::Notice notice);

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    // A notice for the service: its id there once the service has answered.
    struct OnBus
    {
        uint id = 0;
        bool sent = false;          // false while it waits for the capabilities
        bool closeOnAnswer = false; // close() came before the answer
    };
    struct Waiting
    {
        Notice notice = 0;
        QString title;
        QString body;
        uint replacesId = 0;
    };
    enum class Capabilities
    {
        Unknown,
        Asking,
        Known,
    };

    void askCapabilities();
    // Sends the waiting notices once the capabilities are known, asking for them first.
    void sendWaiting();
    void sendAllWaiting();
    void send(Notice notice, const QString& title, const QString& body, uint replacesId);
    void showInTray(Notice notice, const QString& title, const QString& body);
    void closeOnBus(uint id);
    void trayMessageGone();

    QPointer<QSystemTrayIcon> m_fallback;
    QImage m_icon;
    Notice m_last = 0;
    QHash<Notice, OnBus> m_onBus;  // for the service, not yet closed
    QHash<uint, Notice> m_byBusId; // the service's ids of those it has answered for
    QList<Waiting> m_waiting;      // in the order asked for
    Capabilities m_capabilities = Capabilities::Unknown;
    bool m_actions = false;     // the service's capabilities list "actions"
    quint64 m_ownerChanges = 0; // changes of the name's owner reported so far
    Notice m_inTray = 0;        // the notice in the tray's message, 0 when none
    QTimer m_trayMessage;       // runs while the tray's message is up
};
