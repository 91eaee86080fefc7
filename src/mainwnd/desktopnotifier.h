#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QSystemTrayIcon;

// Short notices on the desktop. They go to the freedesktop notification service on the session
// bus, sent by the game's name with the game's icon as their picture; where no service answers,
// to the tray icon's message. Each notice has a number of this notifier's own, known at once
// whichever way it is shown.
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
    // A notice sent to the service: its id there once the service has answered.
    struct OnBus
    {
        uint id = 0;
        bool closeOnAnswer = false; // close() came before the answer
    };

    void send(Notice notice, const QString& title, const QString& body, uint replacesId);
    void showInTray(Notice notice, const QString& title, const QString& body);
    void closeOnBus(uint id);
    void trayMessageGone();

    QPointer<QSystemTrayIcon> m_fallback;
    QImage m_icon;
    Notice m_last = 0;
    QHash<Notice, OnBus> m_onBus;  // sent and not yet closed
    QHash<uint, Notice> m_byBusId; // the service's ids of those it has answered for
    Notice m_inTray = 0;           // the notice in the tray's message, 0 when none
    QTimer m_trayMessage;          // runs while the tray's message is up
};
