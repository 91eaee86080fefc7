#include "westonsession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kStartTimeoutMs = 30000;

QProcessEnvironment sessionEnvironment(const QString& runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_SOCKET"));
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

} // namespace

WestonSession::~WestonSession()
{
    stop();
}

QString WestonSession::missingPrograms()
{
    QStringList missing;
    for (const char* program : {"weston", "weston-screenshooter", "weston-debug", "Xwayland",
                                "Xvfb", "xdpyinfo", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            missing << QString::fromLatin1(program);
    }
    return missing.isEmpty()
               ? QString()
               : QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "));
}

bool WestonSession::start(Backend backend, QSize size)
{
    if (!m_dir.isValid() || running())
        return false;
    m_size = size;
    const QString runtimeDir = m_dir.filePath(QStringLiteral("runtime"));
    if (!QDir().mkpath(runtimeDir) ||
        !QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;

    QFile config(m_dir.filePath(QStringLiteral("weston.ini")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write("[shell]\npanel-position=none\nlocking=false\n");
    config.close();

    QProcessEnvironment env = sessionEnvironment(runtimeDir);
    QString backendModule = QStringLiteral("headless-backend.so");
    if (backend == Backend::Nested) {
        if (!startHostDisplay(size))
            return false;
        env.insert(QStringLiteral("DISPLAY"), m_hostDisplay);
        backendModule = QStringLiteral("x11-backend.so");
    }

    m_waylandSocket = QStringLiteral("corvalin-test-wayland");
    m_weston.setProcessEnvironment(env);
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    m_weston.setWorkingDirectory(m_dir.path());
    m_weston.start(QStringLiteral("weston"),
                   {QStringLiteral("--config=") + config.fileName(), QStringLiteral("--debug"),
                    QStringLiteral("--use-pixman"), QStringLiteral("--backend=") + backendModule,
                    QStringLiteral("--width=%1").arg(size.width()),
                    QStringLiteral("--height=%1").arg(size.height()), QStringLiteral("--xwayland"),
                    QStringLiteral("--idle-time=0"),
                    QStringLiteral("--socket=") + m_waylandSocket});
    if (!m_weston.waitForStarted(10000))
        return false;

    // Weston opens the X display's sockets itself and starts Xwayland on the first connection.
    static const QRegularExpression listening(
        QStringLiteral("xserver listening on display (:\\d+)"));
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        const auto match = listening.match(log());
        if (match.hasMatch()) {
            m_xDisplay = match.captured(1);
            break;
        }
        if (!running() || !m_weston.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    if (m_xDisplay.isEmpty())
        return false;
    // Ready once weston's X window manager has claimed the display: a window mapped before
    // that is not managed and ends up anywhere.
    return QTest::qWaitFor([&] { return !running() || windowManagerUp(m_xDisplay); },
                           int(deadline.remainingTime())) &&
           running();
}

bool WestonSession::startHostDisplay(QSize size)
{
    // The server picks a free display number and writes it to the pipe once it accepts
    // connections.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return false;
    const int writeEnd = pipe[1];
    m_xvfb.setChildProcessModifier([writeEnd] {
        // The server's end of the pipe as descriptor 3, kept open across the exec.
        if (writeEnd == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(writeEnd, 3);
    });
    m_xvfb.setProcessChannelMode(QProcess::MergedChannels);
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-screen"),
                  QStringLiteral("0"),
                  QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                  QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ::close(writeEnd);
    QByteArray number;
    if (m_xvfb.waitForStarted(10000)) {
        QDeadlineTimer deadline(kStartTimeoutMs);
        char c = 0;
        // Blocking reads: the server writes the number and a newline, or closes the pipe when it
        // ends.
        while (!deadline.hasExpired() && ::read(pipe[0], &c, 1) == 1 && c != '\n')
            number += c;
    }
    ::close(pipe[0]);
    if (number.isEmpty())
        return false;
    m_hostDisplay = u':' + QString::fromLatin1(number);
    return displayAnswers(m_hostDisplay);
}

bool WestonSession::displayAnswers(const QString& display) const
{
    QProcess probe;
    probe.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), display});
    if (!probe.waitForFinished(20000)) {
        probe.kill();
        probe.waitForFinished();
        return false;
    }
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool WestonSession::windowManagerUp(const QString& display) const
{
    // The first connection also starts Xwayland.
    QProcess probe;
    probe.start(QStringLiteral("xprop"),
                {QStringLiteral("-display"), display, QStringLiteral("-root"),
                 QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    if (!probe.waitForFinished(20000)) {
        probe.kill();
        probe.waitForFinished();
        return false;
    }
    return probe.readAllStandardOutput().contains("window id");
}

bool WestonSession::stop()
{
    bool ended = true;
    for (QProcess* process : {&m_weston, &m_xvfb}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(15000)) {
            ended = false;
            process->kill();
            process->waitForFinished(5000);
        }
    }
    return ended;
}

QImage WestonSession::screenshot()
{
    QDir shots(m_dir.filePath(QStringLiteral("shots")));
    shots.removeRecursively();
    if (!QDir().mkpath(shots.path()))
        return {};
    QProcess shooter;
    QProcessEnvironment env = sessionEnvironment(m_dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandSocket);
    shooter.setProcessEnvironment(env);
    shooter.setWorkingDirectory(shots.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(30000) || shooter.exitCode() != 0) {
        shooter.kill();
        shooter.waitForFinished();
        return {};
    }
    const QStringList files = shots.entryList({QStringLiteral("*.png")}, QDir::Files);
    return files.isEmpty() ? QImage() : QImage(shots.filePath(files.first()));
}

QList<QRect> WestonSession::windowViews(const QString& title)
{
    QProcess debug;
    QProcessEnvironment env = sessionEnvironment(m_dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandSocket);
    debug.setProcessEnvironment(env);
    debug.start(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")});
    if (!debug.waitForFinished(20000)) {
        debug.kill();
        debug.waitForFinished();
        return {};
    }
    // "View 0 (role ..., PID 123, surface ID 63, top-level window 'title', 0x...):" and on the
    // next line "position: (128, 108) -> (1792, 972)".
    static const QRegularExpression view(QStringLiteral(
        "View \\d+ \\([^\\n]*top-level window '([^\\n]*)', [^\\n]*\\n\\s*"
        "position: \\((-?[\\d.]+), (-?[\\d.]+)\\) -> \\((-?[\\d.]+), (-?[\\d.]+)\\)"));
    QList<QRect> views;
    auto it = view.globalMatch(QString::fromUtf8(debug.readAllStandardOutput()));
    while (it.hasNext()) {
        const auto match = it.next();
        if (!match.captured(1).contains(title))
            continue;
        const QPoint from(qRound(match.captured(2).toDouble()),
                          qRound(match.captured(3).toDouble()));
        const QPoint to(qRound(match.captured(4).toDouble()), qRound(match.captured(5).toDouble()));
        views << QRect(from, QSize(to.x() - from.x(), to.y() - from.y()));
    }
    return views;
}

void WestonSession::lineUpPointer()
{
    // Weston moves its pointer by the host pointer's moves, from wherever it started; pushed into
    // both corners of the output it stops at the edges, and from then on is where the host's is.
    for (const QPoint corner : {QPoint(0, 0), QPoint(m_size.width() - 1, m_size.height() - 1)})
        runOnHost(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(corner.x()),
                   QString::number(corner.y())});
}

QString WestonSession::runOnHost(const QString& program, const QStringList& arguments) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_hostDisplay);
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    if (!tool.waitForFinished(20000)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QString WestonSession::log()
{
    m_log += m_weston.readAll();
    return QString::fromUtf8(m_log);
}
