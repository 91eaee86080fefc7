#include "browsersandbox.h"

#include "launcherdriver.h"

#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace {

// "user:[4026531837]": the link's text, which names no file.
QString namespaceOf(qint64 pid, const char* kind)
{
    const QByteArray link =
        QFile::encodeName(QStringLiteral("/proc/%1/ns/%2").arg(pid).arg(QLatin1String(kind)));
    char target[128];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    return length > 0 ? QString::fromLatin1(target, length) : QString();
}

QList<QByteArray> commandLine(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    // A renderer may rewrite its command line into one string.
    return cmdline.readAll().replace('\0', ' ').split(' ');
}

} // namespace

QString namespacesRefused(uint uid, uint gid)
{
    QStringList command = {QStringLiteral("unshare"),         QStringLiteral("--user"),
                           QStringLiteral("--map-root-user"), QStringLiteral("--pid"),
                           QStringLiteral("--fork"),          QStringLiteral("true")};
    if (::geteuid() != uid)
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(uid),
                              QStringLiteral("--regid=%1").arg(gid),
                              QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                  command;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(command.first(), command.mid(1));
    if (!probe.waitForFinished(20000))
        return QStringLiteral("%1 did not run: %2").arg(command.join(u' '), probe.errorString());
    if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return {};
    return QStringLiteral("%1: %2").arg(command.join(u' '),
                                        QString::fromLocal8Bit(probe.readAll()).trimmed());
}

QStringList sandboxFaults(qint64 client)
{
    QStringList faults;
    const QString clientUsers = namespaceOf(client, "user");
    const QString clientPids = namespaceOf(client, "pid");
    const QSet<qint64> renderers = rendererProcesses(client);
    if (renderers.isEmpty())
        faults << QStringLiteral("no renderer process");
    for (const qint64 renderer : renderers) {
        const QString seccomp = statusField(renderer, "Seccomp");
        if (seccomp != QLatin1String("2"))
            faults << QStringLiteral("renderer %1: Seccomp '%2', not 2 (filter mode)")
                          .arg(renderer)
                          .arg(seccomp);
        const QString users = namespaceOf(renderer, "user");
        if (users.isEmpty() || users == clientUsers)
            faults << QStringLiteral("renderer %1: user namespace '%2', the client's is '%3'")
                          .arg(renderer)
                          .arg(users, clientUsers);
        const QString pids = namespaceOf(renderer, "pid");
        if (pids.isEmpty() || pids == clientPids)
            faults << QStringLiteral("renderer %1: pid namespace '%2', the client's is '%3'")
                          .arg(renderer)
                          .arg(pids, clientPids);
    }
    QList<qint64> processes = descendantProcesses(client).keys();
    processes << client;
    for (const qint64 pid : processes) {
        const QList<QByteArray> words = commandLine(pid);
        if (words.contains(QByteArrayLiteral("--no-sandbox")))
            faults << QStringLiteral("process %1 runs with --no-sandbox: %2")
                          .arg(pid)
                          .arg(QString::fromLocal8Bit(words.join(' ')));
    }
    return faults;
}

QString statusField(qint64 pid, const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    const QByteArray prefix = name + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return QString::fromLatin1(line.mid(prefix.size()).simplified());
    }
    return {};
}
