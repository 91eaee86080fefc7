// What the player sets for the game: its sound, screenshots, the start with the desktop, the zoom.
#include "install/autostart.h"
#include "mainwnd/desktopnotifier.h"
#include "mainwnd/gameview.h"
#include "mainwnd/hotkeys.h"
#include "mainwnd/logcategory.h"
#include "mainwnd/mainwindow.h"
#include "mainwnd/pagezoom.h"
#include "mainwnd/screenshot.h"
#include "mainwnd/titlebar.h"
#include "mainwnd/trayicon.h"
#include "platform/process.h"
#include "res/strings.h"
#include "settings/settings.h"

#include <QAction>
#include <QWebEnginePage>

void MainWindow::applyPlayerSettings()
{
    const KeyBindings keys = KeyBindings::fromSettings();
    m_hotKeys->setBindings(keys);
    // The title buttons and the tray name the keys the player has.
    m_titleBar->showKeys(keys);
    m_trayIcon->showKeys(keys);
    const bool soundOff = Settings::isOn(Settings::kSoundOff);
    m_trayIcon->muteAction()->setChecked(soundOff);
    if (m_gameView) {
        m_gameView->page()->setAudioMuted(soundOff);
        // The site's zoom is in place before the game page first shows: set once the first load
        // has begun, the engine hands it to the page as it commits, and keeps it over reloads. A
        // page of another host first shows at the zoom of the page before it (what the engine
        // carries into a new renderer; a zoom set while a navigation is pending reaches neither
        // page), then gets its site's as it commits and once more when it has loaded.
        applySavedZoom(QUrl(m_gameUrl));
        connect(m_gameView->page(), &QWebEnginePage::urlChanged, this, &MainWindow::applySavedZoom);
        connect(m_gameView->page(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (ok && m_gameView)
                applySavedZoom(m_gameView->page()->url());
        });
    }
    m_gameChild->publishSoundOff(Platform::WindowId(winId()), soundOff);
    // The entry on disk is what starts the client, and the player or the desktop may have
    // removed it meanwhile (an uninstallation keeps the settings): the setting follows it.
    const bool autostart = Autostart::isEnabled(Platform::executablePath());
    m_trayIcon->autostartAction()->setChecked(autostart);
    if (Settings::isOn(Settings::kAutostart) != autostart)
        Settings::setOn(Settings::kAutostart, autostart);
}

void MainWindow::setSoundOff(bool off)
{
    m_trayIcon->muteAction()->setChecked(off);
    if (m_gameView)
        m_gameView->page()->setAudioMuted(off);
    m_gameChild->publishSoundOff(Platform::WindowId(winId()), off);
    Settings::setOn(Settings::kSoundOff, off);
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
    const QString running = Platform::executablePath();
    const Autostart::Outcome result = on ? Autostart::enable(running) : Autostart::disable(running);
    const bool enabled = Autostart::isEnabled(running);
    m_trayIcon->autostartAction()->setChecked(enabled);
    Settings::setOn(Settings::kAutostart, enabled);
    if (!result) {
        qCWarning(lcMainWnd).noquote()
            << QStringLiteral("autostart not %1: %2")
                   .arg(on ? QLatin1String("switched on") : QLatin1String("switched off"),
                        result.error().reason);
        // Another program's entry of that name stays as it is; the player learns which file it
        // is, to move it away if they want the client to start with the desktop.
        showNotice(result.error().kind == Autostart::Failure::ForeignEntry
                       ? Texts::autostartEntryInTheWay(Autostart::entryPath())
                       : Texts::autostartFailed());
    }
}

void MainWindow::zoomIn()
{
    if (m_gameView)
        setZoom(PageZoom::step(m_gameView->page()->zoomFactor(), +1));
}

void MainWindow::zoomOut()
{
    if (m_gameView)
        setZoom(PageZoom::step(m_gameView->page()->zoomFactor(), -1));
}

void MainWindow::resetZoom()
{
    setZoom(1.0);
}

void MainWindow::applySavedZoom(const QUrl& url)
{
    if (!m_gameView)
        return;
    QWebEnginePage* page = m_gameView->page();
    const double zoom = PageZoom::saved(url);
    if (!qFuzzyCompare(page->zoomFactor(), zoom))
        page->setZoomFactor(zoom);
}

void MainWindow::setZoom(double factor)
{
    if (!m_gameView)
        return;
    QWebEnginePage* page = m_gameView->page();
    if (!qFuzzyCompare(page->zoomFactor(), factor))
        page->setZoomFactor(factor);
    PageZoom::save(page->url(), factor);
}

void MainWindow::showNotice(const QString& text)
{
    if (m_notifier)
        m_notifier->notify(windowTitle(), text);
}
