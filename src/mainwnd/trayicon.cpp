#include "mainwnd/trayicon.h"

#include "res/strings.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace {

QAction* makeAction(QObject* parent, Res::Text text, const char16_t* name, int command)
{
    auto* action = new QAction(Res::text(text), parent);
    action->setObjectName(QString::fromUtf16(name));
    action->setProperty("commandId", command);
    return action;
}

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QSystemTrayIcon(parent)
    , m_toggle(makeAction(this, Res::Text::TrayToggle, u"toggleWindowAction", ToggleCommand))
    , m_clearCache(
          makeAction(this, Res::Text::TrayClearCache, u"clearCacheAction", ClearCacheCommand))
    , m_exit(makeAction(this, Res::Text::TrayExit, u"exitAction", ExitCommand))
{
    setObjectName(QStringLiteral("trayIcon"));
    connect(this, &QSystemTrayIcon::activated, this, [this](ActivationReason reason) {
        if (reason == Trigger)
            emit showRequested();
        else if (reason == Context)
            showMenu(QCursor::pos());
    });
}

TrayIcon::~TrayIcon()
{
    delete m_menu;
}

void TrayIcon::showMenu(const QPoint& cursor)
{
    // A menu of its own each time: a top-level popup with no parent window to follow.
    delete m_menu;
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("trayMenu"));
    menu->setProperty("controlId", kMenuId);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addActions({m_toggle, m_clearCache, m_exit});
    m_menu = menu;
    emit menuAboutToOpen();
    menu->popup(QPoint(cursor.x() - kMenuOffset, cursor.y()));
}
