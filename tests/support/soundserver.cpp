#include "soundserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cstdlib>

SoundServer::SoundServer()
{
    if (!m_runtime.isValid())
        return;
    m_socket = m_runtime.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_runtime.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime.filePath(QStringLiteral("config")));
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // No configuration files, no session bus, no real sound card: only the null sink.
    m_server.start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--log-level=error"),
         QStringLiteral("--use-pid-file=no"), QStringLiteral("-F"), QStringLiteral("/dev/null"),
         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_socket,
         QStringLiteral("--load=module-null-sink sink_name=speakers")});
    if (!m_server.waitForStarted(10000))
        return;
    (void)QTest::qWaitFor(
        [&] { return QFile::exists(m_socket) || m_server.state() != QProcess::Running; }, 20000);
}

SoundServer::~SoundServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
}

bool SoundServer::isRunning() const
{
    return m_server.state() == QProcess::Running && QFile::exists(m_socket);
}

QProcessEnvironment SoundServer::environment(QProcessEnvironment environment) const
{
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_socket);
    return environment;
}

namespace {

// parec on the speakers' monitor, 8 kHz mono 16-bit little-endian samples on its output.
void startRecorder(QProcess& recorder, const SoundServer& server)
{
    recorder.setProcessEnvironment(server.environment(QProcessEnvironment::systemEnvironment()));
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=speakers.monitor"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"),
                    QStringLiteral("--latency-msec=20"), QStringLiteral("--raw")});
}

int loudestSample(const QByteArray& samples)
{
    int loudest = 0;
    for (qsizetype i = 0; i + 1 < samples.size(); i += 2) {
        const auto sample = qint16(quint8(samples[i]) | (quint8(samples[i + 1]) << 8));
        loudest = std::max(loudest, std::abs(int(sample)));
    }
    return loudest;
}

} // namespace

int SoundServer::loudestDuring(int ms) const
{
    QProcess recorder;
    startRecorder(recorder, *this);
    if (!recorder.waitForStarted(10000))
        return -1;
    // The time counts from the first sound data: the recorder takes a moment to connect.
    QByteArray samples;
    QElapsedTimer clock;
    (void)QTest::qWaitFor(
        [&] {
            samples += recorder.readAllStandardOutput();
            if (!samples.isEmpty() && !clock.isValid())
                clock.start();
            return clock.isValid() && clock.elapsed() >= ms;
        },
        ms + 10000);
    recorder.terminate();
    recorder.waitForFinished(5000);
    samples += recorder.readAllStandardOutput();
    return samples.isEmpty() ? -1 : loudestSample(samples);
}

SoundRecording::SoundRecording(const SoundServer& server)
{
    startRecorder(m_recorder, server);
}

SoundRecording::~SoundRecording()
{
    if (m_recorder.state() != QProcess::NotRunning) {
        m_recorder.terminate();
        if (!m_recorder.waitForFinished(5000))
            m_recorder.kill();
    }
}

void SoundRecording::take()
{
    QByteArray samples = m_odd + m_recorder.readAllStandardOutput();
    if (samples.isEmpty())
        return;
    m_heard = true;
    m_samples += samples.size() / 2;
    m_odd = samples.size() % 2 ? samples.right(1) : QByteArray();
    m_loudest = std::max(m_loudest, loudestSample(samples));
}

bool SoundRecording::waitForSound(int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            take();
            return m_heard;
        },
        timeoutMs);
}

int SoundRecording::loudest()
{
    take();
    return m_heard ? m_loudest : -1;
}

qint64 SoundRecording::samples()
{
    take();
    return m_samples;
}
