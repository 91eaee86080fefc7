#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// A child of the test that runs `program` with exactly `commandLine` as its raw command line (its
// argv[0] and only argument), the way the client starts its own roles, in `workingDir`, with this
// process's environment less the variables named in `unset`.
class RawChild final
{
public:
    RawChild(const QString& program, const QString& commandLine, const QString& workingDir,
             const QStringList& unset = {})
        : RawChild(QFile::encodeName(program), QFile::encodeName(commandLine),
                   QFile::encodeName(workingDir), unset)
    {}

    // The same with the strings as bytes, as the system passes them (they need not be UTF-8),
    // and the variables of `set` ("NAME=value") in the environment as well.
    RawChild(const QByteArray& program, const QByteArray& commandLine, const QByteArray& workingDir,
             const QStringList& unset, const QList<QByteArray>& set = {})
    {
        // Everything is prepared before fork(): after it only async-signal-safe calls are allowed.
        char* const argv[] = {const_cast<char*>(commandLine.constData()), nullptr};
        const auto nameOf = [](const QByteArray& entry) {
            return entry.left(entry.indexOf('='));
        };
        std::vector<char*> env;
        for (char** entry = environ; *entry; ++entry) {
            const QByteArray name = nameOf(QByteArray(*entry));
            const bool replaced = std::any_of(
                set.begin(), set.end(), [&](const QByteArray& e) { return nameOf(e) == name; });
            if (!replaced && !unset.contains(QString::fromLocal8Bit(name)))
                env.push_back(*entry);
        }
        for (const QByteArray& entry : set)
            env.push_back(const_cast<char*>(entry.constData()));
        env.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::chdir(workingDir.constData()) == 0)
                ::execve(program.constData(), argv, env.data());
            ::_exit(127);
        }
    }
    ~RawChild() { stop(); }
    RawChild(const RawChild&) = delete;
    RawChild& operator=(const RawChild&) = delete;

    bool started() const { return m_pid > 0; }

    // Waits for the end; the wait status, or -1 when it did not end in time.
    int wait(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_pid > 0 && !deadline.hasExpired()) {
            if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
                m_pid = 0;
                return m_status;
            }
            QTest::qWait(20);
        }
        return m_pid > 0 ? -1 : m_status;
    }

    // Ends the child if it still runs; its wait status.
    int stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            if (wait(10000) < 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &m_status, 0);
                m_pid = 0;
            }
        }
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_status = 0;
};

// Whether a wait status is a normal exit with status 0.
inline bool exitedWithZero(int status)
{
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
