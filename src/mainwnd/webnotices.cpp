#include "mainwnd/webnotices.h"

#include "res/strings.h"

#include <QWebEngineNotification>

WebNotices::WebNotices(DesktopNotifier* notifier, QObject* parent)
    : QObject(parent)
    , m_notifier(notifier)
{
    connect(m_notifier, &DesktopNotifier::activated, this, [this](DesktopNotifier::Notice notice) {
        const qsizetype index = indexOf(notice);
        if (index >= 0)
            m_open.at(index).notification->click();
    });
    connect(m_notifier, &DesktopNotifier::closed, this, [this](DesktopNotifier::Notice notice) {
        const qsizetype index = indexOf(notice);
        if (index < 0)
            return;
        m_open.at(index).notification->close();
        forget(index);
    });
}

void WebNotices::present(QWebEngineNotification* notification)
{
    notification->setParent(this);
    // Without a tag every notification is one of its own (the engine's match would pair them all).
    DesktopNotifier::Notice replaces = 0;
    if (!notification->tag().isEmpty()) {
        for (qsizetype i = 0; i < m_open.size(); ++i) {
            if (notification->matches(m_open.at(i).notification)) {
                replaces = m_open.at(i).notice;
                forget(i);
                break;
            }
        }
    }
    const QString title =
        notification->title().isEmpty() ? Texts::windowTitle() : notification->title();
    const DesktopNotifier::Notice notice =
        m_notifier->notify(title, notification->message(), replaces);
    m_open.append({notice, notification});
    // The page closed it.
    connect(notification, &QWebEngineNotification::closed, this, [this, notice] {
        const qsizetype index = indexOf(notice);
        if (index < 0)
            return;
        m_notifier->close(notice);
        forget(index);
    });
    notification->show();

    while (m_open.size() > kMaxOpen) {
        m_notifier->close(m_open.first().notice);
        m_open.first().notification->close();
        forget(0);
    }
}

qsizetype WebNotices::indexOf(DesktopNotifier::Notice notice) const
{
    for (qsizetype i = 0; i < m_open.size(); ++i) {
        if (m_open.at(i).notice == notice)
            return i;
    }
    return -1;
}

void WebNotices::forget(qsizetype index)
{
    QWebEngineNotification* notification = m_open.takeAt(index).notification;
    notification->disconnect(this);
    notification->deleteLater();
}
