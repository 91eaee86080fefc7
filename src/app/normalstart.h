#pragma once

#include "login/launcherwindow.h"

#include <QObject>
#include <QPointer>

class DesktopNotifier;
class MainWindow;

// The normal start, as a player meets it: the launcher on the login page with the per-user
// installation made before it shows, the version check once the login page is in, and after the
// hand-off the main window on the game address. Each step is a call into its layer; the steps that
// wait continue on the signal of the window they wait for, in the application's one event loop,
// which ends (QCoreApplication::exit(0)) when the player leaves from the launcher or the main
// window. No window exists before its step.
class NormalStart final : public QObject
{
    Q_OBJECT

public:
    NormalStart();
    ~NormalStart() override;

    // Runs the steps up to the launcher on screen; the rest follows in the event loop.
    void begin();

private:
    void showLoginDownloadNotices();
    void launcherFinished(LauncherWindow::Outcome outcome);
    void end();

    QPointer<LauncherWindow> m_launcher; // the main window deletes it once the game page is in
    MainWindow* m_mainWindow = nullptr;
    DesktopNotifier* m_loginNotifier = nullptr; // made for the first notice
};
