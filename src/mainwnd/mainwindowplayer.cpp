// What the player sets for the game: its sound, screenshots, the start with the desktop, the zoom.
#include "install/autostart.h"
#include "mainwnd/desktopnotifier.h"
#include "mainwnd/gameview.h"
#include "mainwnd/mainwindow.h"
#include "mainwnd/screenshot.h"
#include "mainwnd/trayicon.h"
#include "platform/process.h"
#include "res/strings.h"
#include "settings/decimal.h"
#include "settings/settings.h"

#include <QAction>
#include <QWebEnginePage>

namespace {

bool readSwitch(const QString& key)
{
    QString value;
    readSetting(QStringLiteral("Setting"), key, QStringLiteral("0"), value);
    return toDecimalInt(value) != 0;
}

void writeSwitch(const QString& key, bool on)
{
    writeSetting(QStringLiteral("Setting"), key, on ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace

void MainWindow::applyPlayerSettings()
{
    const bool soundOff = readSwitch(QStringLiteral("soundoff"));
    m_trayIcon->muteAction()->setChecked(soundOff);
    if (m_gameView)
        m_gameView->page()->setAudioMuted(soundOff);
    // The entry on disk is what starts the client; the setting follows it.
    m_trayIcon->autostartAction()->setChecked(Autostart::isEnabled());
}

void MainWindow::setSoundOff(bool off)
{
    m_trayIcon->muteAction()->setChecked(off);
    if (m_gameView)
        m_gameView->page()->setAudioMuted(off);
    writeSwitch(QStringLiteral("soundoff"), off);
}

void MainWindow::takeScreenshot()
{
    if (!m_gameView)
        return;
    // A game window of another process lies over the view: only the screen has its pixels, and
    // only while this window is shown and in front (the active window). Otherwise the view's own
    // rendering.
    const bool fromScreen =
        m_gameChildWindow != 0 && isVisible() && !isMinimized() && isActiveWindow();
    auto* job = new ScreenshotJob(m_gameView, fromScreen);
    connect(job, &ScreenshotJob::finished, this, &MainWindow::showNotice);
    job->start();
}

void MainWindow::setAutostart(bool on)
{
    const bool done = on ? Autostart::enable(Platform::executablePath()) : Autostart::disable();
    const bool enabled = Autostart::isEnabled();
    m_trayIcon->autostartAction()->setChecked(enabled);
    writeSwitch(QStringLiteral("autostart"), enabled);
    if (!done)
        showNotice(Res::text(Res::Text::AutostartFailed));
}

void MainWindow::zoomIn() {}

void MainWindow::zoomOut() {}

void MainWindow::resetZoom() {}

void MainWindow::showNotice(const QString& text)
{
    if (m_notifier)
        m_notifier->notify(windowTitle(), text);
}
