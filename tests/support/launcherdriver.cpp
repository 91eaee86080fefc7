#include "launcherdriver.h"

#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

QString runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QList<QPair<QString, qint64>> windowsNamed(const QString& title, const QString& role)
{
    QList<QPair<QString, qint64>> found;
    const QStringList ids = runTool(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--name"), title})
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString props = runTool(QStringLiteral("xprop"),
                                      {QStringLiteral("-id"), id, QStringLiteral("WM_WINDOW_ROLE"),
                                       QStringLiteral("_NET_WM_PID")});
        if (!role.isEmpty() && !props.contains(u'"' + role + u'"'))
            continue;
        const auto pid = QRegularExpression(QStringLiteral("_NET_WM_PID\\(CARDINAL\\) = (\\d+)"))
                             .match(props)
                             .captured(1);
        found << qMakePair(id, pid.toLongLong());
    }
    return found;
}

QString windowOf(qint64 pid, const QString& title, const QString& role)
{
    for (const auto& [id, owner] : windowsNamed(title, role)) {
        if (owner == pid && queryWindow(id).wmState == QLatin1String("Normal"))
            return id;
    }
    return {};
}

QProcessEnvironment clientEnvironment(const QString& home, const QString& portalUrl)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("CORVALIN_MACHINE_DIR"), home + QStringLiteral("/machine"));
    env.insert(QStringLiteral("CORVALIN_PORTAL_URL"), portalUrl);
    env.insert(QStringLiteral("CORVALIN_UPDATE_URL"), portalUrl + QStringLiteral("/update"));
    if (!env.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")))
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                   QStringLiteral("--disable-background-networking --disable-gpu"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

QHash<qint64, qint64> descendantProcesses(qint64 root)
{
    QHash<qint64, qint64> parentOf;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parentOf.insert(pid, fields.at(1).toLongLong());
    }
    QHash<qint64, qint64> descendants;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        qint64 up = it.value();
        for (int depth = 0; up > 1 && up != root && depth < 64; ++depth)
            up = parentOf.value(up, 0);
        if (up == root)
            descendants.insert(it.key(), it.value());
    }
    return descendants;
}

QSet<qint64> rendererProcesses(qint64 root)
{
    // The zygote forks renderers; a renderer may rewrite its command line into one string.
    const auto hasArgument = [](qint64 pid, const QByteArray& argument) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = cmdline.readAll().replace('\0', ' ') + ' ';
        return text.contains(QByteArray(' ' + argument + ' '));
    };
    // In the sandbox the zygote the client starts is the init of a pid namespace of its own: it
    // forks the zygote proper, and that one the renderers.
    const auto isNamespaceInit = [](qint64 pid) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("NSpid:"))
                return line.simplified().split(' ').last() == "1";
        }
        return false;
    };
    const QByteArray zygote = QByteArrayLiteral("--type=zygote");
    const QHash<qint64, qint64> descendants = descendantProcesses(root);
    QSet<qint64> renderers;
    for (auto it = descendants.cbegin(); it != descendants.cend(); ++it) {
        if (hasArgument(it.key(), QByteArrayLiteral("--type=renderer")) ||
            (hasArgument(it.key(), zygote) && hasArgument(it.value(), zygote) &&
             !isNamespaceInit(it.value())))
            renderers.insert(it.key());
    }
    return renderers;
}

void pressKey(const QString& key)
{
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
}

XWindowState queryWindow(const QString& id)
{
    XWindowState state;
    const QString info =
        runTool(QStringLiteral("xwininfo"), {QStringLiteral("-shape"), QStringLiteral("-id"), id});
    if (info.isEmpty())
        return state;
    state.exists = true;
    auto number = [&](const QString& label) {
        const QRegularExpression re(QRegularExpression::escape(label) +
                                    QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    state.geometry = QRect(number(QStringLiteral("Absolute upper-left X")),
                           number(QStringLiteral("Absolute upper-left Y")),
                           number(QStringLiteral("Width")), number(QStringLiteral("Height")));
    const QRegularExpression extents(
        QStringLiteral("Window shape extents:\\s*(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)"));
    const auto m = extents.match(info);
    if (m.hasMatch())
        state.shapeExtents = QRect(m.captured(3).toInt(), m.captured(4).toInt(),
                                   m.captured(1).toInt(), m.captured(2).toInt());
    const QString wm =
        runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_STATE")});
    state.wmState =
        QRegularExpression(QStringLiteral("window state:\\s*(\\w+)")).match(wm).captured(1);
    return state;
}

void clickAt(const QString& window, const QPoint& at)
{
    runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                        window, QString::number(at.x()), QString::number(at.y()),
                                        QStringLiteral("click"), QStringLiteral("1")});
}

ClientRun::ClientRun(const QString& portalUrl)
    : m_portalUrl(portalUrl)
{}

ClientRun::~ClientRun()
{
    if (running()) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

void ClientRun::setCommand(const QString& program, const QStringList& arguments)
{
    m_program = program;
    m_arguments = arguments;
}

void ClientRun::setUser(uint uid, uint gid, const QStringList& enter)
{
    m_user = {uid, gid};
    m_enter = enter;
}

bool ClientRun::start()
{
    if (!m_home.isValid())
        return false;
    const QString home = m_home.path();
    QProcessEnvironment environment = clientEnvironment(home, m_portalUrl);
    QStringList command =
        QStringList{m_program.isEmpty() ? builtBinary(QStringLiteral("corvalin")) : m_program} +
        m_arguments;
    if (m_user) {
        const QStringList asUser = {QStringLiteral("setpriv"),
                                    QStringLiteral("--reuid=%1").arg(m_user->first),
                                    QStringLiteral("--regid=%1").arg(m_user->second),
                                    QStringLiteral("--clear-groups"), QStringLiteral("--")};
        // The build folder may lie where only its owner can reach.
        if (m_program.isEmpty() &&
            QProcess::execute(asUser.first(), asUser.mid(1) + QStringList{QStringLiteral("test"),
                                                                          QStringLiteral("-x"),
                                                                          command.first()}) != 0) {
            const QString copy = home + QStringLiteral("/corvalin");
            if (!QFile::copy(command.first(), copy))
                return false;
            command.first() = copy;
        }
        const QString runtime = home + QStringLiteral("/runtime");
        if (!QDir().mkpath(runtime) ||
            !QFile::setPermissions(runtime,
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
            QProcess::execute(QStringLiteral("chown"),
                              {QStringLiteral("-R"),
                               QStringLiteral("%1:%2").arg(m_user->first).arg(m_user->second),
                               home}) != 0)
            return false;
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // The test's own engine, run as root, turned its sandbox off: that is not the user's.
        environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        command = m_enter + asUser + command;
    }
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(command.first());
    m_process.setArguments(command.mid(1));
    m_process.start();
    return m_process.waitForStarted(20000);
}

bool ClientRun::waitForWindows(int timeoutMs)
{
    const QString pid = QString::number(m_process.processId());
    return QTest::qWaitFor(
        [&] {
            m_launcher.clear();
            m_panel.clear();
            const QStringList ids = runTool(QStringLiteral("xdotool"),
                                            {QStringLiteral("search"), QStringLiteral("--name"),
                                             QStringLiteral("Corvalin")})
                                        .split(u'\n', Qt::SkipEmptyParts);
            for (const QString& id : ids) {
                const QString props =
                    runTool(QStringLiteral("xprop"),
                            {QStringLiteral("-id"), id, QStringLiteral("WM_WINDOW_ROLE"),
                             QStringLiteral("_NET_WM_PID")});
                if (!props.contains(QStringLiteral("= ") + pid))
                    continue;
                if (props.contains(QStringLiteral("\"corvalin-launcher\"")))
                    m_launcher = id;
                else if (props.contains(QStringLiteral("\"corvalin-login-panel\"")))
                    m_panel = id;
            }
            return !m_launcher.isEmpty() && !m_panel.isEmpty() &&
                   queryWindow(m_launcher).wmState == QLatin1String("Normal") &&
                   queryWindow(m_panel).wmState == QLatin1String("Normal");
        },
        timeoutMs);
}

bool ClientRun::pageShown() const
{
    // The page's left edge and bottom lie beyond the buttons: only the page brings them in.
    const QRect extents = queryWindow(m_panel).shapeExtents;
    return extents.left() == 337 && extents.bottom() == 700;
}

QString ClientRun::standardError()
{
    m_stderr += m_process.readAllStandardError();
    return QString::fromUtf8(m_stderr);
}

QString ClientRun::reportedGameUrl()
{
    const auto m =
        QRegularExpression(QStringLiteral("game address: (\\S*)")).match(standardError());
    return m.captured(1);
}

bool ClientRun::handedOver() const
{
    if (m_launcher.isEmpty())
        return false;
    // Closed: gone, or withdrawn from the screen (its object may outlive the window).
    const XWindowState launcher = queryWindow(m_launcher);
    if (launcher.exists && !launcher.wmState.isEmpty())
        return false;
    const QString pid = QString::number(m_process.processId());
    const QStringList ids =
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Corvalin")})
            .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString props = runTool(QStringLiteral("xprop"),
                                      {QStringLiteral("-id"), id, QStringLiteral("WM_WINDOW_ROLE"),
                                       QStringLiteral("_NET_WM_PID")});
        if (props.contains(QStringLiteral("= ") + pid) &&
            props.contains(QStringLiteral("\"corvalin-main\""))) {
            return true;
        }
    }
    return false;
}

QString ClientRun::dataFolder() const
{
    return m_home.path() + QStringLiteral("/.local/share/tervox/corval/");
}

QByteArray ClientRun::settingsText() const
{
    QFile file(dataFolder() + QStringLiteral("res/systemset.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ClientRun::writeSettings(const QByteArray& settingLines) const
{
    if (!QDir().mkpath(dataFolder() + QStringLiteral("res")))
        return false;
    QFile file(dataFolder() + QStringLiteral("res/systemset.ini"));
    const QByteArray text = "[Setting]\r\n" + settingLines;
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QString ClientRun::updateLog() const
{
    QFile file(dataFolder() + QStringLiteral("res/update.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                              bytes.size() / 2);
}

FixtureServer::FixtureServer(const QHostAddress& address)
{
    listen(address, 0);
    connect(this, &QTcpServer::newConnection, this, &FixtureServer::onConnection);
}

QString FixtureServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(serverAddress().toString()).arg(serverPort());
}

void FixtureServer::setHeld(bool held)
{
    m_held = held;
    if (held)
        return;
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto& [socket, path] : waiting) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            answer(socket, path);
    }
}

void FixtureServer::onConnection()
{
    while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto* buffer = new QByteArray;
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n") || socket->property("seen").toBool())
                return;
            socket->setProperty("seen", true);
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString target =
                requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString();
            const QString path = target.section(u'?', 0, 0);
            ++m_counts[path];
            m_targets << target;
            if (m_held)
                m_waiting.append({socket, path});
            else
                answer(socket, path);
        });
    }
}

void FixtureServer::setEndless(const QString& path, bool endless)
{
    if (endless)
        m_endless.insert(path);
    else
        m_endless.remove(path);
}

void FixtureServer::sendEndless(QTcpSocket* socket)
{
    // No length: the body would end only with the connection.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                  "Cache-Control: no-store\r\nConnection: close\r\n\r\n"
                  "<!doctype html><html><body><p>");
    ++m_endlessBodies;
    auto* timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket,
            [socket] { socket->write(QByteArray(1024, 'x') + "\n"); });
    connect(socket, &QTcpSocket::disconnected, this, [this] { --m_endlessBodies; });
    timer->start(50);
}

void FixtureServer::answer(QTcpSocket* socket, const QString& path)
{
    if (m_endless.contains(path)) {
        sendEndless(socket);
        return;
    }
    if (const auto redirect = m_redirects.constFind(path); redirect != m_redirects.cend()) {
        socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirect->toUtf8() +
                      "\r\nCache-Control: no-store\r\nConnection: close\r\n"
                      "Content-Length: 0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const bool found = m_pages.contains(path);
    const QByteArray body = found ? m_pages.value(path) : QByteArray("<html>missing</html>");
    QByteArray response = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
    response += "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n";
    response += "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\n\r\n" + body;
    socket->write(response);
    socket->disconnectFromHost();
}
