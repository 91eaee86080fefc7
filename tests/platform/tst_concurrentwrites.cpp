#include "platform/profile.h"
#include "platform/registry.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Platform;

namespace {

const QString kWriter = QStringLiteral(STOREWRITER_PATH);

// Writer processes started together: each says it is ready and waits at a named pipe until it
// is opened for writing, which lets all of them go at once.
class Writers final
{
public:
    explicit Writers(const QString& folder)
        : m_gate(folder + QStringLiteral("/gate"))
    {}
    ~Writers()
    {
        if (m_gateFd >= 0)
            ::close(m_gateFd);
        for (auto& process : m_processes) {
            process->kill();
            process->waitForFinished(10000);
        }
        QFile::remove(m_gate);
    }

    bool start(int n, const QStringList& arguments)
    {
        QFile::remove(m_gate);
        if (::mkfifo(QFile::encodeName(m_gate).constData(), 0600) != 0)
            return false;
        for (int i = 0; i < n; ++i) {
            auto process = std::make_unique<QProcess>();
            QStringList args = arguments;
            args.replaceInStrings(QStringLiteral("%W"), QString::number(i));
            process->start(kWriter, QStringList{m_gate} + args);
            m_processes.push_back(std::move(process));
        }
        // All are at the gate, or a moment from it, before it opens.
        for (auto& process : m_processes) {
            if (!process->waitForStarted(10000) ||
                !QTest::qWaitFor([&] { return process->canReadLine(); }, 30000) ||
                process->readLine() != "ready\n")
                return false;
        }
        m_gateFd = ::open(QFile::encodeName(m_gate).constData(), O_WRONLY | O_CLOEXEC);
        return m_gateFd >= 0;
    }

    // Waits for all to end; true when every one ended with status 0.
    bool finish()
    {
        bool ok = true;
        for (auto& process : m_processes) {
            ok = process->waitForFinished(120000) &&
                 process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 && ok;
        }
        return ok;
    }

    // What each one said.
    QStringList outputs()
    {
        QStringList said;
        for (auto& process : m_processes)
            said << QString::fromUtf8(process->readAllStandardOutput()).trimmed();
        return said;
    }

private:
    const QString m_gate;
    int m_gateFd = -1;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

// Several clients at once (nothing keeps a second one from starting) write the same settings
// file and the same registry key: every entry each of them wrote is there afterwards.
class TestConcurrentWrites final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void writersLoseNothing_data();
    void writersLoseNothing();
    void racingCreationsOpenTheKey();

private:
    std::unique_ptr<TestHome> m_home;
};

void TestConcurrentWrites::init()
{
    m_home.reset(); // restores the environment before the next home replaces it
    m_home = std::make_unique<TestHome>();
    QVERIFY(m_home->isValid());
}

void TestConcurrentWrites::writersLoseNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("settings file") << "profile";
    QTest::newRow("registry key") << "registry";
}

void TestConcurrentWrites::writersLoseNothing()
{
    QFETCH(QString, mode);
    constexpr int kWriters = 8;
    constexpr int kEntries = 40;
    const QString file = m_home->path() + QStringLiteral("/res/systemset.ini");
    QVERIFY(QDir().mkpath(m_home->path() + QStringLiteral("/res")));
    const QString key =
        QStringLiteral("Software\\tervoxcorval\\corvalin\\Tervox Games《Corvalin》");
    const bool profile = mode == QLatin1String("profile");

    // The key is there before: what is tested is the values' change, not the key's making.
    if (!profile)
        QVERIFY(Registry::createKey(Registry::Hive::CurrentUser, key).isValid());
    Writers writers(m_home->path());
    QVERIFY(writers.start(
        kWriters, {mode, profile ? file : key, QStringLiteral("%W"), QString::number(kEntries)}));
    QVERIFY2(writers.finish(), "a write reported failure");

    const Registry::Key written =
        Registry::Key::open(Registry::Hive::CurrentUser, key, Registry::Access::Read);
    QVERIFY(profile || written.isValid());
    QStringList lost;
    QByteArrayList expectedLines;
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kEntries; ++i) {
            const QString name = QStringLiteral("w%1k%2").arg(w).arg(i);
            const QString data = QStringLiteral("%1.%2").arg(w).arg(i);
            const QString found =
                profile ? Profile::readString(file, QStringLiteral("Setting"), name, QString())
                        : written.value(name).value_or(QString());
            if (found != data)
                lost << name;
            expectedLines << QString(name + u'=' + data).toUtf8();
        }
    }
    QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("%1 of %2 lost, e.g. %3")
                                            .arg(lost.size())
                                            .arg(kWriters * kEntries)
                                            .arg(lost.mid(0, 5).join(u' '))));

    if (profile) {
        // The format stays the writer's own: one section line, one CR LF line per entry.
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArrayList lines = in.readAll().split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        for (QByteArray& line : lines) {
            QVERIFY(line.endsWith('\r'));
            line.chop(1);
        }
        QCOMPARE(lines.takeFirst(), QByteArray("[Setting]"));
        std::sort(lines.begin(), lines.end());
        std::sort(expectedLines.begin(), expectedLines.end());
        QCOMPARE(lines, expectedLines);
    }
    // No temporary file of a write is left behind.
    const QString folder = profile ? QFileInfo(file).absolutePath() : written.folder();
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left,
             QStringList{profile ? QStringLiteral("systemset.ini") : QStringLiteral(".values")});
}

void TestConcurrentWrites::racingCreationsOpenTheKey()
{
    // Several rounds, each a key path none of whose levels below Software exists yet, made by many
    // processes at once: every one of them gets the key, exactly one made it.
    constexpr int kRounds = 8;
    constexpr int kCreators = 24;
    for (int round = 0; round < kRounds; ++round) {
        const QString key = QStringLiteral("Software\\maker%1\\game\\app\\Section %1").arg(round);
        Writers creators(m_home->path());
        QVERIFY(creators.start(kCreators, {QStringLiteral("createkey"), key}));
        QVERIFY2(creators.finish(),
                 qPrintable(QStringLiteral("round %1: a creation failed").arg(round)));
        const QStringList said = creators.outputs();
        QCOMPARE(said.count(QStringLiteral("new")), 1);
        QCOMPARE(said.count(QStringLiteral("existing")), kCreators - 1);
        QVERIFY(Registry::keyExists(Registry::Hive::CurrentUser, key));
        // One folder per level: no second spelling, no leftover.
        QCOMPARE(QDir(m_home->configHome())
                     .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)
                     .filter(QStringLiteral("maker%1").arg(round)),
                 QStringList{QStringLiteral("maker%1").arg(round)});
    }
}

QTEST_GUILESS_MAIN(TestConcurrentWrites)
#include "tst_concurrentwrites.moc"
