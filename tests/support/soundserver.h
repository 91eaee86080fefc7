#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A sound server of the test's own (PulseAudio with one null sink, "speakers") while the object
// lives: clients started with environment() play into it, and record() hears what reached the
// speakers, as a player would.
class SoundServer final
{
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool isRunning() const;
    // PULSE_SERVER pointing at this server, added to `environment`.
    QProcessEnvironment environment(QProcessEnvironment environment) const;
    // The loudest sample (0 to 32767) that reaches the speakers during the next `ms` milliseconds.
    int loudestDuring(int ms) const;

private:
    QTemporaryDir m_runtime;
    QProcess m_server;
    QString m_socket;
};
