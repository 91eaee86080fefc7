#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class ClientRun;

// The tray icon of a client under test, driven as a player drives it. Needs the client's tray
// menu layout (link corvalin_mainwnd).

// The process's top-level windows that are on the screen.
QStringList viewableWindowsOf(qint64 pid);
bool viewable(const QString& window);

// The tray icon of `pid`: its small window docked in the XEmbed tray; empty when there is none.
QString trayIconOf(qint64 pid);

// A window of `pid` that appeared on the screen and is not in `before` (a menu), waiting up to
// 20 s; empty when none came.
QString newWindowOf(qint64 pid, const QStringList& before);

// Where the tray menu's item named `actionName` (the QAction's object name) lies in the menu,
// measured on a menu of this process built as the client builds it; (-1, -1) when there is none.
QPoint trayMenuItemCenter(const QString& actionName);

// Clicks item `actionName` of the open tray menu `menu`. The pointer glides over the menu to the
// item, as a hand moves it: a menu ignores a click at the spot where the toolkit last saw the
// pointer before it opened unless the pointer moved in between.
bool clickMenuItem(const QString& menu, const QString& actionName);

// Opens the tray menu of `pid` with a right click on its XEmbed icon (waiting for the icon to
// dock) and clicks `actionName`.
// With `menuGeometry`, where the menu was on the screen.
bool clickTrayItem(qint64 pid, const QString& actionName, QRect* menuGeometry = nullptr);

// The tray menu's 退出, the question answered with Return: true once the client ended with
// status 0.
bool exitThroughTray(ClientRun& client);
