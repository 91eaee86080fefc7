#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Finds the client's windows and buttons by object name, as its skinned windows publish them
// (skin/controlmap.h: the _CORVALIN_CONTROLS property), read over a connection of the test's
// own. Windows are X11 ids in decimal, as xdotool gives them; places are window-relative, in
// the screen's pixels.

struct NamedControl
{
    QString name;
    QRect rect;
};

// What `window` publishes now, its own entry first; empty when it publishes nothing.
QList<NamedControl> publishedControls(const QString& window);

// Where control `name` of `window` is, while the window is viewable and lists it in a layout
// for the size it has.
std::optional<QRect> controlRect(const QString& window, const QString& name);

// Waits until `window` is viewable and lists control `name`, then clicks the control's centre.
// False when it never did within `timeoutMs`.
bool clickControl(const QString& window, const QString& name, int timeoutMs = 20000);

// The window's title (_NET_WM_NAME), as the window manager shows it.
QString windowTitleOf(const QString& window);

// The viewable windows of process `pid` whose own entry is `objectName` ("mainWindow",
// "busyOverlay", "skinMessageBox", ...) and, when `title` is given, whose title is exactly that;
// in no particular order.
QStringList namedWindowsOf(qint64 pid, const QString& objectName, const QString& title = {});

// Waits for such a window and returns the first; empty when none came within `timeoutMs`.
QString waitForNamedWindow(qint64 pid, const QString& objectName, const QString& title = {},
                           int timeoutMs = 20000);

// In the test's own process: the picture buttons of `window` (not those of its child windows)
// that assistive tools or a test could not tell apart, each as "objectName: what is missing";
// empty when every one has an object name no other has and an accessible name.
QStringList unnamedButtons(const QWidget& window);

// From its making on, records every top-level window put on the screen (the window manager takes
// each one it is asked to show into a frame of its own), so that a window shown only for a
// moment is seen all the same.
class ShownWindows final
{
public:
    ShownWindows();
    ~ShownWindows();
    ShownWindows(const ShownWindows&) = delete;
    ShownWindows& operator=(const ShownWindows&) = delete;

    // The windows of process `pid` whose own entry is `objectName` that were put on the screen
    // since; they may be gone from it again.
    QStringList named(qint64 pid, const QString& objectName);

private:
    struct Connection;
    Connection* m_connection = nullptr;
    QList<quint32> m_shown;
};
