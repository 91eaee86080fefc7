#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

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
    {
        // Everything is prepared before fork(): after it only async-signal-safe calls are allowed.
        const QByteArray path = QFile::encodeName(program);
        const QByteArray arg0 = QFile::encodeName(commandLine);
        const QByteArray dir = QFile::encodeName(workingDir);
        char* const argv[] = {const_cast<char*>(arg0.constData()), nullptr};
        std::vector<char*> env;
        for (char** entry = environ; *entry; ++entry) {
            const QByteArray text(*entry);
            if (!unset.contains(QString::fromLocal8Bit(text.left(text.indexOf('=')))))
                env.push_back(*entry);
        }
        env.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::chdir(dir.constData()) == 0)
                ::execve(path.constData(), argv, env.data());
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
