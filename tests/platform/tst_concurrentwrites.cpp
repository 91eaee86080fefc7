#include "install/installrecords.h"
#include "platform/profile.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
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
// file and the same records of an installation: every entry each of them wrote is there
// afterwards, every record is one writer's whole, and the machine's entry is written by one.
class TestConcurrentWrites final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void settingsWritersLoseNothing();
    void profileCopyIsOneWritersWhole();
    void racingFirstStartsWriteOneEntry();

private:
    std::unique_ptr<TestHome> m_home;
};

void TestConcurrentWrites::init()
{
    m_home.reset(); // restores the environment before the next home replaces it
    m_home = std::make_unique<TestHome>();
    QVERIFY(m_home->isValid());
}

void TestConcurrentWrites::settingsWritersLoseNothing()
{
    constexpr int kWriters = 8;
    constexpr int kEntries = 40;
    const QString file = m_home->path() + QStringLiteral("/res/systemset.ini");
    QVERIFY(QDir().mkpath(m_home->path() + QStringLiteral("/res")));

    Writers writers(m_home->path());
    QVERIFY(writers.start(kWriters, {QStringLiteral("profile"), file, QStringLiteral("%W"),
                                     QString::number(kEntries)}));
    QVERIFY2(writers.finish(), "a write reported failure");

    QStringList lost;
    QByteArrayList expectedLines;
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kEntries; ++i) {
            const QString name = QStringLiteral("w%1k%2").arg(w).arg(i);
            const QString data = QStringLiteral("%1.%2").arg(w).arg(i);
            if (Profile::readString(file, QStringLiteral("Setting"), name, QString()) != data)
                lost << name;
            expectedLines << QString(name + u'=' + data).toUtf8();
        }
    }
    QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("%1 of %2 lost, e.g. %3")
                                            .arg(lost.size())
                                            .arg(kWriters * kEntries)
                                            .arg(lost.mid(0, 5).join(u' '))));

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
    // No temporary file of a write is left behind.
    QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("systemset.ini")});
}

// Starts of installations in several places at once each write the profile copy, many times:
// it ends as one writer's four values, never some of one and some of another.
void TestConcurrentWrites::profileCopyIsOneWritersWhole()
{
    constexpr int kWriters = 8;
    const QString application = QStringLiteral("corvalin");
    Writers writers(m_home->path());
    QVERIFY(writers.start(kWriters, {QStringLiteral("profilecopy"), application,
                                     QStringLiteral("%W"), QStringLiteral("20")}));
    QVERIFY2(writers.finish(), "a write reported failure");

    const std::optional<InstallRecords::UninstallValues> copy =
        InstallRecords::profileCopy(application);
    QVERIFY(copy);
    const QString exe = copy->path;
    QVERIFY2(QRegularExpression(QStringLiteral("^/w[0-7]/corvalin$")).match(exe).hasMatch(),
             qPrintable(exe));
    QCOMPARE(copy->uninstallString, exe + QStringLiteral(" -u"));
    QCOMPARE(copy->displayName, QStringLiteral("Corvalin"));
    // Nothing of the writing left beside the file: no temporary, no lock.
    QCOMPARE(QDir(InstallRecords::userFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("corvalin.ini")});
}

void TestConcurrentWrites::racingFirstStartsWriteOneEntry()
{
    // Several rounds, each in a machine folder none of whose levels exists yet, the entry written
    // by many processes at once: exactly one of them wrote it, and it holds that one's values.
    constexpr int kRounds = 8;
    constexpr int kCreators = 24;
    for (int round = 0; round < kRounds; ++round) {
        qputenv(
            "CORVALIN_MACHINE_DIR",
            QFile::encodeName(m_home->path() + QStringLiteral("/machine%1/etc/xdg").arg(round)));
        Writers creators(m_home->path());
        QVERIFY(creators.start(
            kCreators, {QStringLiteral("createentry"), QStringLiteral("-"), QStringLiteral("%W")}));
        QVERIFY2(creators.finish(),
                 qPrintable(QStringLiteral("round %1: a writer failed").arg(round)));
        const QStringList said = creators.outputs();
        QCOMPARE(said.count(QStringLiteral("new")), 1);
        QCOMPARE(said.count(QStringLiteral("existing")), kCreators - 1);
        const std::optional<InstallRecords::UninstallValues> entry =
            InstallRecords::uninstallEntry();
        QVERIFY(entry);
        QCOMPARE(entry->path,
                 QStringLiteral("/w%1/corvalin").arg(said.indexOf(QStringLiteral("new"))));
        QCOMPARE(QDir(QFileInfo(InstallRecords::uninstallListFile()).path())
                     .entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("uninstall.ini")});
    }
}

QTEST_GUILESS_MAIN(TestConcurrentWrites)
#include "tst_concurrentwrites.moc"
