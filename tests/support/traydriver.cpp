#include "traydriver.h"

#include "launcherdriver.h"
#include "mainwnd/trayicon.h"
#include "mainwndtest.h"
#include "namedcontrols.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <memory>

bool viewable(const QString& window)
{
    return runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
        .contains(QLatin1String("IsViewable"));
}

QStringList viewableWindowsOf(qint64 pid)
{
    QStringList found;
    const QStringList ids =
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)})
            .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        if (viewable(id))
            found << id;
    }
    return found;
}

QString trayIconOf(qint64 pid)
{
    for (const QString& id : viewableWindowsOf(pid)) {
        const QRect g = queryWindow(id).geometry;
        if (g.width() <= 64 && g.height() <= 64)
            return id;
    }
    return {};
}

QString newWindowOf(qint64 pid, const QStringList& before)
{
    QString found;
    (void)QTest::qWaitFor(
        [&] {
            for (const QString& id : viewableWindowsOf(pid)) {
                if (!before.contains(id)) {
                    found = id;
                    return true;
                }
            }
            return false;
        },
        20000);
    return found;
}

QPoint trayMenuItemCenter(const QString& actionName)
{
    TrayIcon icon(nullptr);
    const std::unique_ptr<QMenu> menu(icon.createMenu());
    menu->adjustSize();
    for (QAction* action : menu->actions()) {
        if (action->objectName() == actionName)
            return menu->actionGeometry(action).center();
    }
    return {-1, -1};
}

bool clickMenuItem(const QString& menu, const QString& actionName)
{
    const QPoint item = trayMenuItemCenter(actionName);
    if (item.x() < 0)
        return false;
    const QRect g = queryWindow(menu).geometry;
    const QPoint target = g.topLeft() + item;
    QStringList glide;
    for (int step = 0; step <= 8; ++step) {
        glide << QStringLiteral("mousemove")
              << QString::number(g.x() + 2 + (target.x() - g.x() - 2) * step / 8)
              << QString::number(g.y() + 2 + (target.y() - g.y() - 2) * step / 8)
              << QStringLiteral("sleep") << QStringLiteral("0.03");
    }
    return xdotool(glide << QStringLiteral("click") << QStringLiteral("1"));
}

bool clickTrayItem(qint64 pid, const QString& actionName, QRect* menuGeometry)
{
    // The icon docks a moment after the main window shows.
    QString icon;
    if (!QTest::qWaitFor([&] { return !(icon = trayIconOf(pid)).isEmpty(); }, 20000))
        return false;
    const QStringList before = viewableWindowsOf(pid);
    const QRect g = queryWindow(icon).geometry;
    if (!xdotool({QStringLiteral("mousemove"), QString::number(g.center().x()),
                  QString::number(g.center().y()), QStringLiteral("click"), QStringLiteral("3")}))
        return false;
    const QString menu = newWindowOf(pid, before);
    if (menu.isEmpty())
        return false;
    if (menuGeometry)
        *menuGeometry = queryWindow(menu).geometry;
    return clickMenuItem(menu, actionName);
}

bool exitThroughTray(ClientRun& client)
{
    const qint64 pid = client.process().processId();
    if (!clickTrayItem(pid, QStringLiteral("exitAction")))
        return false;
    const QString box =
        waitForNamedWindow(pid, QStringLiteral("skinMessageBox"), QStringLiteral("关闭提示"));
    if (box.isEmpty())
        return false;
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box,
                    QStringLiteral("key"), QStringLiteral("Return")}) &&
           client.process().waitForFinished(30000) &&
           client.process().exitStatus() == QProcess::NormalExit &&
           client.process().exitCode() == 0;
}
