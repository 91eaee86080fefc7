#pragma once

#include "mainwnd/desktopnotifier.h"

#include <QList>
#include <QObject>

class QWebEngineNotification;

// The game page's notifications as desktop notices: the notification's title as the notice's
// summary (the window's text when it has none), its message as the body. The page hears that it
// showed, that the player clicked it and that it closed; one the page closes leaves the desktop,
// and one with the tag of a notice still shown takes that notice's place.
class WebNotices final : public QObject
{
    Q_OBJECT

public:
    // At most this many stay open: an older one closes for a newer.
    static constexpr int kMaxOpen = 20;

    explicit WebNotices(DesktopNotifier* notifier, QObject* parent = nullptr);

    // Shows `notification` and takes it over.
    void present(QWebEngineNotification* notification);

private:
    struct Open
    {
        DesktopNotifier::Notice notice = 0;
        QWebEngineNotification* notification = nullptr;
    };

    // The open notification of `notice`; -1 when none.
    qsizetype indexOf(DesktopNotifier::Notice notice) const;
    void forget(qsizetype index);

    DesktopNotifier* m_notifier;
    QList<Open> m_open; // oldest first
};
