#include "mainwnd/trayicon.h"

#include "res/strings.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace {

QAction* makeAction(QObject* parent, Res::Text text, const char16_t* name, int command = 0)
{
    auto* action = new QAction(Res::text(text), parent);
    action->setObjectName(QString::fromUtf16(name));
    if (command != 0)
        action->setProperty("commandId", command);
    return action;
}

QAction* makeCheckable(QObject* parent, Res::Text text, const char16_t* name)
{
    QAction* action = makeAction(parent, text, name);
    action->setCheckable(true);
    return action;
}

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QSystemTrayIcon(parent)
    , m_toggle(makeAction(this, Res::Text::TrayToggle, u"toggleWindowAction", ToggleCommand))
    , m_clearCache(
          makeAction(this, Res::Text::TrayClearCache, u"clearCacheAction", ClearCacheCommand))
    , m_exit(makeAction(this, Res::Text::TrayExit, u"exitAction", ExitCommand))
    , m_mute(makeCheckable(this, Res::Text::TrayMute, u"muteAction"))
    , m_screenshot(makeAction(this, Res::Text::TrayScreenshot, u"screenshotAction"))
    , m_autostart(makeCheckable(this, Res::Text::TrayAutostart, u"autostartAction"))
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
    QMenu* menu = createMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    emit menuAboutToOpen();
    menu->popup(QPoint(cursor.x() - kMenuOffset, cursor.y()));
}

QMenu* TrayIcon::createMenu() const
{
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("trayMenu"));
    menu->setProperty("controlId", kMenuId);
    menu->addActions({m_toggle, m_clearCache});
    menu->addSeparator();
    menu->addActions({m_mute, m_screenshot, m_autostart});
    menu->addSeparator();
    menu->addAction(m_exit);
    return menu;
}
