#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <optional>
#include <utility>

// Drives the real client from outside, the way a player and the desktop do: X11 tools for
// finding, clicking and typing, a home of its own for each run.

// Runs an X11 tool and returns its standard output (empty when it failed).
QString runTool(const QString& program, const QStringList& arguments, int timeoutMs = 20000);

// What the window system says about one top-level window.
struct XWindowState
{
    bool exists = false;
    QRect geometry;     // position and size on the screen
    QRect shapeExtents; // bounding box of the window's shape, window coordinates
    QString wmState;    // "Normal", "Iconic" or empty (withdrawn)
};

XWindowState queryWindow(const QString& id);

// Top-level windows whose title matches the regular expression `title` (and whose
// WM_WINDOW_ROLE is `role`, when given), with the process id each belongs to.
QList<QPair<QString, qint64>> windowsNamed(const QString& title, const QString& role = {});

// The id of such a window of process `pid` that is on the screen (normal state); empty if none.
QString windowOf(qint64 pid, const QString& title, const QString& role = {});

// The environment of a client that keeps its files in `home`.
QProcessEnvironment clientEnvironment(const QString& home, const QString& portalUrl);

// The descendants of process `root`, each with its parent.
QHash<qint64, qint64> descendantProcesses(qint64 root);

// The browser engine's renderer processes among the descendants of process `root`.
QSet<qint64> rendererProcesses(qint64 root);

// Presses and releases one key (xdotool's key names).
void pressKey(const QString& key);

// A window-relative left click.
void clickAt(const QString& window, const QPoint& at);

// The client under test: a fresh home, the given portal address, the recording URL opener when
// one is set in this process's environment.
class ClientRun final
{
public:
    explicit ClientRun(const QString& portalUrl);
    ~ClientRun();

    // Starts `program` with `arguments` in place of the built client (e.g. a client installed
    // elsewhere); before start().
    void setCommand(const QString& program, const QStringList& arguments);
    // Starts the client as that user (the test must be root to switch): the run's home, with a
    // runtime folder of its own (XDG_RUNTIME_DIR, 0700), is given to the user, and setpriv
    // switches to the user right before the client's command. `enter`, a command that ends by
    // running its trailing arguments (one that enters another root), runs before the switch. A
    // built client the user may not run is copied into the home first. Before start().
    void setUser(uint uid, uint gid, const QStringList& enter = {});
    bool start();
    // The X window ids of the launcher and the panel, once both are on the screen.
    bool waitForWindows(int timeoutMs = 60000);
    // True once the page shows in the panel.
    bool pageShown() const;

    QString launcher() const { return m_launcher; }
    QString panel() const { return m_panel; }
    QProcess& process() { return m_process; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QString standardError();
    // The game address the launcher reported when it ended; empty before (and empty for a
    // build whose main window takes the address over).
    QString reportedGameUrl();
    // True once the launcher's window is gone and the main window of the run is on the screen:
    // the login has handed the game address over.
    bool handedOver() const;
    QString dataFolder() const;
    // The run's settings file as it is now (empty when there is none).
    QByteArray settingsText() const;
    // The settings file as a player left it before the client starts: [Setting] and the lines.
    bool writeSettings(const QByteArray& settingLines) const;
    // The run's home folder.
    QString homePath() const { return m_home.path(); }
    // The update log's text (UTF-16LE on disk).
    QString updateLog() const;

private:
    QTemporaryDir m_home;
    QString m_portalUrl;
    QString m_program;
    QStringList m_arguments;
    std::optional<std::pair<uint, uint>> m_user;
    QStringList m_enter;
    QProcess m_process;
    QByteArray m_stderr;
    QString m_launcher;
    QString m_panel;
};

// A loopback web server of the test's own that stands in for the portal or another site: fixed
// pages and redirects by path, request counts by path, a mode in which it accepts connections
// and never answers, and paths whose answer never ends. It listens on 127.0.0.1 unless given
// another loopback address.
class FixtureServer final : public QTcpServer
{
    Q_OBJECT

public:
    explicit FixtureServer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));

    QString baseUrl() const;
    void setPage(const QString& path, const QByteArray& html) { m_pages.insert(path, html); }
    // A request for `path` is answered with a 302 to `location`.
    void setRedirect(const QString& path, const QString& location)
    {
        m_redirects.insert(path, location);
    }
    // While held, requests are read and counted but not answered; releasing answers them.
    void setHeld(bool held);
    // While endless, a request for `path` gets an HTML page's headers and then its body, a little
    // at a time, never finishing (a page too large to arrive). Bodies on their way go on.
    void setEndless(const QString& path, bool endless);
    // The endless bodies still being sent: the client has not hung up on them.
    int endlessBodies() const { return m_endlessBodies; }
    int count(const QString& path) const { return m_counts.value(path); }
    // Every request's target (path and query), in order.
    QStringList targets() const { return m_targets; }

private:
    void onConnection();
    void answer(QTcpSocket* socket, const QString& path);
    void sendEndless(QTcpSocket* socket);

    QHash<QString, QByteArray> m_pages;
    QHash<QString, QString> m_redirects;
    QHash<QString, int> m_counts;
    QStringList m_targets;
    QList<QPair<QPointer<QTcpSocket>, QString>> m_waiting;
    QSet<QString> m_endless;
    int m_endlessBodies = 0;
    bool m_held = false;
};
