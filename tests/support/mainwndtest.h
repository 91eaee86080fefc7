#pragma once

#include "platform/windowid.h"

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

class PortalProcess;
class QWebEnginePage;

// Logs in to the demo portal as a player would, on the client's shared browser profile (so the
// session cookie is where the game view looks for it), and returns the play address of server
// `server` (1, or 5: the trial ground). Empty on failure.
QString loginAndPickServer(const PortalProcess& portal, int server = 1);

// Runs xdotool with `args` and waits for it, events flowing; true on exit status 0.
bool xdotool(const QStringList& args, QString* output = nullptr);

// A left-button drag from `from` to `to` (screen coordinates) paced like a hand, so that a window
// manager that takes the pointer over after the press gets the moves; true when xdotool ran.
bool dragPointer(QPoint from, QPoint to);

// The X11 window manager's close request (WM_DELETE_WINDOW), as the close button of a frame or
// Alt+F4 sends it.
void sendCloseRequest(Platform::WindowId window);

// The pointer position on the screen.
QPoint pointerPosition();

// A plain program of this user (python3, not a game window of the client) connects to the
// session socket `socket`, sends a well-formed request for `gameUrl` and reads until the other
// side hangs up: the number of bytes it was answered with, -1 when it could not connect.
int bytesAnsweredToAPlainProgram(const QString& socket, const QString& gameUrl);

// Lines the debug sink receives while the object lives (the sink is switched on meanwhile).
class DebugLines final
{
public:
    DebugLines();
    ~DebugLines();
    QStringList lines() const;
    void clear();
};

// A system tray (trayer) on the test display while the object lives.
class TrayHost final
{
public:
    TrayHost();
    ~TrayHost();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};
