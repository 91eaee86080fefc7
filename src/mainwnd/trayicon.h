#pragma once

#include <QPointer>
#include <QSystemTrayIcon>

class KeyBindings;
class QAction;
class QMenu;

// The main window's icon in the system tray. A left click asks to show the window; a right click
// opens the menu: the window's three commands, and between separators above the last one (exit)
// the player's own items: mute and autostart (checkable) and the screenshot. Each item is a QAction
// named for what it does ("toggleWindowAction", "muteAction", ...).
class TrayIcon final : public QSystemTrayIcon
{
    Q_OBJECT

public:
    // The menu opens this far left of the pointer.
    static constexpr int kMenuOffset = 130;

    explicit TrayIcon(QObject* parent);
    ~TrayIcon() override;

    QAction* toggleAction() const { return m_toggle; }
    QAction* clearCacheAction() const { return m_clearCache; }
    QAction* exitAction() const { return m_exit; }
    QAction* muteAction() const { return m_mute; }
    QAction* screenshotAction() const { return m_screenshot; }
    QAction* autostartAction() const { return m_autostart; }

    // The first item names the boss key of `keys` (the default key until then).
    void showKeys(const KeyBindings& keys);

    // A new menu with the items in their order, owned by the caller (tests measure it).
    QMenu* createMenu() const;

signals:
    // The left click on the icon.
    void showRequested();
    // Just before the menu opens.
    void menuAboutToOpen();

private:
    void showMenu(const QPoint& cursor);

    QAction* m_toggle = nullptr;
    QAction* m_clearCache = nullptr;
    QAction* m_exit = nullptr;
    QAction* m_mute = nullptr;
    QAction* m_screenshot = nullptr;
    QAction* m_autostart = nullptr;
    QPointer<QMenu> m_menu;
};
