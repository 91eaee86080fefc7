#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QSystemTrayIcon;

// Short notices on the desktop. They go to the freedesktop notification service on the session
// bus; where none answers, to the tray icon's message. A click on a notice reports activated().
class DesktopNotifier final : public QObject
{
    Q_OBJECT

public:
    // `fallback` shows the notices while no notification service answers (may be null).
    explicit DesktopNotifier(QSystemTrayIcon* fallback, QObject* parent = nullptr);

    // The picture every notice carries, as pixels (the service needs no file for it).
    void setIcon(const QImage& icon);
    void notify(const QString& title, const QString& body);

signals:
    // The player clicked one of the notices.
    void activated();

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    void showInTray(const QString& title, const QString& body);

    QPointer<QSystemTrayIcon> m_fallback;
    QImage m_icon;
    QSet<uint> m_open; // the service's ids of our notices still on the screen
};
