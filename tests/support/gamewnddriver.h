#pragma once

#include "launcherdriver.h"
#include "platform/x11/windowmessages.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

// The client started the way a host starts the game-window role: its raw command line is exactly
// the given text (argv[0] and nothing else), in the given environment.
class GameChild final
{
public:
    explicit GameChild(const QProcessEnvironment& environment);
    ~GameChild();
    GameChild(const GameChild&) = delete;
    GameChild& operator=(const GameChild&) = delete;

    bool start(const QString& commandLine);
    QProcess& process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QString standardError();
    // How it ended, and what it said on standard error: for failure messages.
    QString report();
    // Ended on its own with status 0.
    bool endedWithStatusZero() const
    {
        return m_process.state() == QProcess::NotRunning &&
               m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QByteArray m_stderr;
};

// Records what happens to a window and its children ("unmap <id>", "destroy <id>"), in the order
// the X server reports it, over a connection of its own.
class WindowEvents final
{
public:
    explicit WindowEvents(Platform::WindowId window);
    // Everything reported so far.
    QStringList events();

private:
    Platform::XConnection m_connection;
    QStringList m_events;
};

// What the X server says, asked over `connection`.
// The window's rectangle relative to its parent; empty when it is gone.
QRect geometryInParent(xcb_connection_t* connection, Platform::WindowId window);
// The children of `parent` that belong to process `pid` (their _NET_WM_PID).
QList<Platform::WindowId> childWindowsOf(xcb_connection_t* connection, Platform::WindowId parent,
                                         qint64 pid);
// The top-level windows of process `pid` whose WM_WINDOW_ROLE is `role`.
QList<Platform::WindowId> windowsWithRole(xcb_connection_t* connection, qint64 pid,
                                          const QByteArray& role);
