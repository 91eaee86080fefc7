#include "mainwnd/trayicon.h"

#include "mainwnd/keybindings.h"
#include "res/strings.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace {

QAction* makeAction(QObject* parent, const QString& text, const char16_t* name)
{
    auto* action = new QAction(text, parent);
    action->setObjectName(QString::fromUtf16(name));
    return action;
}

QAction* makeCheckable(QObject* parent, const QString& text, const char16_t* name)
{
    QAction* action = makeAction(parent, text, name);
    action->setCheckable(true);
    return action;
}

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QSystemTrayIcon(parent)
    , m_toggle(makeAction(this, Texts::trayToggle(KeyBindings().nameOf(HotKey::BossKey)),
                          u"toggleWindowAction"))
    , m_clearCache(makeAction(this, Texts::trayClearCache(), u"clearCacheAction"))
    , m_exit(makeAction(this, Texts::trayExit(), u"exitAction"))
    , m_mute(makeCheckable(this, Texts::trayMute(), u"muteAction"))
    , m_screenshot(makeAction(this, Texts::trayScreenshot(), u"screenshotAction"))
    , m_autostart(makeCheckable(this, Texts::trayAutostart(), u"autostartAction"))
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

void TrayIcon::showKeys(const KeyBindings& keys)
{
    m_toggle->setText(Texts::trayToggle(keys.nameOf(HotKey::BossKey)));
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
    menu->addActions({m_toggle, m_clearCache});
    menu->addSeparator();
    menu->addActions({m_mute, m_screenshot, m_autostart});
    menu->addSeparator();
    menu->addAction(m_exit);
    return menu;
}
