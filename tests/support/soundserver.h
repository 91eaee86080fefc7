#pragma once

#include <QByteArray>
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

// What reaches the speakers of `server` from the recording's start on, for sounds a test cannot
// time (a page that sounds as it loads).
class SoundRecording final
{
public:
    explicit SoundRecording(const SoundServer& server);
    ~SoundRecording();
    SoundRecording(const SoundRecording&) = delete;
    SoundRecording& operator=(const SoundRecording&) = delete;

    // True once the recorder hears the speakers (it takes a moment to connect), waiting up to
    // `timeoutMs`.
    bool waitForSound(int timeoutMs = 20000);
    // The loudest sample (0 to 32767) since the start; -1 before the first sound data.
    int loudest();
    // The samples heard so far, 8000 a second.
    qint64 samples();

private:
    void take();

    QProcess m_recorder;
    bool m_heard = false;
    int m_loudest = 0;
    qint64 m_samples = 0;
    QByteArray m_odd; // a sample's first byte whose second has not come yet
};
