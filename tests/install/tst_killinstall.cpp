// kill -9 at random moments of the installation and of the update hand-over, each run in a fresh
// home: whatever the moment, every file is either as it was, as a complete run leaves it, or (for
// the few files written in several steps) complete at an intermediate step; and the next start
// makes the installation whole. The installation runs in the install probe (the launcher's
// installation code without its windows), the hand-over in the update probe (the client's "-d"
// code), so that fifty runs take seconds rather than fifty browser start-ups.
//
// The kill moments come from a seeded generator; CORVALIN_KILL_SEED=<seed> replays a run.
#include "support/testhome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include <cerrno>
#include <csignal>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRuns = 50;

QString probe(const QString& name)
{
    return QStringLiteral(PROBE_DIR "/") + name;
}

// A file or folder as the comparisons see it: folders have no bytes, and the temporary home's
// path inside a file (desktop entries and the installation's records hold absolute paths) is
// replaced by
// "@HOME@", so that homes can be compared.
struct Entry
{
    bool folder = false;
    uint mode = 0;
    QByteArray bytes;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<QString, Entry>;

// The update log is UTF-16LE lines ending in CR LF, each with a time of its own.
QStringList logMessages(const QByteArray& bytes, bool* complete)
{
    *complete = bytes.size() % 2 == 0;
    QString text(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    *complete = *complete && (text.isEmpty() || text.endsWith(QLatin1String("\r\n")));
    QStringList messages;
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(QLatin1String("\tUpdateModule\t"));
        messages << (at < 0 ? QStringLiteral("<malformed>") + line : line.mid(at + 14));
    }
    return messages;
}

Snapshot snapshot(const QString& home)
{
    Snapshot result;
    const QByteArray homeBytes = QFile::encodeName(home);
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        Entry entry;
        entry.folder = S_ISDIR(st.st_mode);
        entry.mode = st.st_mode & 07777;
        if (!entry.folder) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                entry.bytes = file.readAll();
            if (path.endsWith(QLatin1String("/update.log"))) {
                // Its messages without their times; a cut line shows.
                bool complete = false;
                QStringList messages = logMessages(entry.bytes, &complete);
                if (!complete)
                    messages << QStringLiteral("<cut>");
                entry.bytes = messages.join(u'\n').toUtf8();
            }
            entry.bytes.replace(homeBytes, "@HOME@");
        }
        result[path.mid(home.size())] = entry;
    }
    return result;
}

// The temporaries of atomic writers, named only for the moment before their rename: hidden
// names, and "<file>.XXXXXX" beside settings and desktop entries; and the lock files beside
// QSettings' files, which a writer killed while holding one leaves (the next one takes them
// over). Nothing reads them.
bool isTemporary(const QString& path)
{
    static const QStringList kept = {QStringLiteral(".config"), QStringLiteral(".local"),
                                     QStringLiteral(".cache")};
    static const QRegularExpression beside(
        QStringLiteral("\\.(desktop|ini)\\.[A-Za-z0-9]{6}$|\\.ini\\.lock(\\.rmlock)?$"));
    const QString name = QFileInfo(path).fileName();
    return path.contains(QLatin1String("/.new-")) ||
           (name.startsWith(u'.') && !kept.contains(name)) || beside.match(name).hasMatch();
}

// A settings file made of complete lines, each found in the same file before or after.
bool settingsConsistent(const QByteArray& bytes, const Entry* before, const Entry* after)
{
    if (!bytes.isEmpty() && !bytes.endsWith("\r\n"))
        return false;
    const QList<QByteArray> known = (before ? before->bytes : QByteArray()).split('\n') +
                                    (after ? after->bytes : QByteArray()).split('\n');
    const QList<QByteArray> lines = bytes.split('\n');
    return std::all_of(lines.begin(), lines.end(),
                       [&](const QByteArray& line) { return known.contains(line); });
}

// What a run left, judged against the state before it and the state a complete run leaves.
struct Verdict
{
    QStringList faults;
    QStringList temporaries;
};

Verdict judge(const Snapshot& killed, const Snapshot& before, const Snapshot& after,
              const QString& uninstallList)
{
    Verdict verdict;
    auto find = [](const Snapshot& s, const QString& path) -> const Entry* {
        const auto it = s.find(path);
        return it == s.end() ? nullptr : &it->second;
    };
    for (const auto& [path, entry] : killed) {
        if (isTemporary(path)) {
            verdict.temporaries << path;
            continue;
        }
        const Entry* was = find(before, path);
        const Entry* will = find(after, path);
        if ((was && entry == *was) || (will && entry == *will))
            continue;
        bool fine = false;
        if (!entry.folder && path.endsWith(QLatin1String("/systemset.ini")) &&
            path.contains(QLatin1String("/tervox/corval/res/"))) {
            fine = settingsConsistent(entry.bytes, was, will);
        } else if (!entry.folder && path.endsWith(QLatin1String("/update.log"))) {
            // Whole lines, after what was there.
            fine = !entry.bytes.endsWith("<cut>") && entry.bytes.startsWith(was ? was->bytes : "");
        } else if (entry.folder && will && will->folder) {
            fine = true; // made early, filled later
        }
        if (!fine)
            verdict.faults << QStringLiteral("half-written or foreign: %1").arg(path);
    }
    for (const auto& [path, entry] : before) {
        if (!killed.count(path))
            verdict.faults << QStringLiteral("lost: %1").arg(path);
    }
    // The entry in the list of installed programs is never rewritten once there: if the list
    // exists at all it must hold the whole entry.
    if (const Entry* list = find(killed, uninstallList)) {
        const Entry* expected = find(after, uninstallList);
        if (!expected || *list != *expected)
            verdict.faults << QStringLiteral("uninstall entry without its values");
    }
    return verdict;
}

// A child of the test with exactly `commandLine` as its raw command line, and a descriptor that
// becomes readable when it ends.
class Child final
{
public:
    Child(const QString& program, const QString& commandLine)
    {
        const QByteArray path = QFile::encodeName(program);
        const QByteArray arg0 = QFile::encodeName(commandLine);
        char* const argv[] = {const_cast<char*>(arg0.constData()), nullptr};
        m_started.start();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execv(path.constData(), argv);
            ::_exit(127);
        }
        if (m_pid > 0)
            m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    }
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool isValid() const { return m_pid > 0 && m_pidfd >= 0; }

    // Runs the event loop until the child ends; SIGKILL `killAfterNs` after its start when given.
    // The wait status, or -1 when it did not end in time.
    int wait(std::optional<qint64> killAfterNs = std::nullopt)
    {
        QEventLoop loop;
        QSocketNotifier ended(m_pidfd, QSocketNotifier::Read);
        QObject::connect(&ended, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);

        // A timer descriptor rather than a QTimer: kill moments need microseconds.
        int timer = -1;
        std::unique_ptr<QSocketNotifier> fire;
        if (killAfterNs) {
            timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
            const qint64 remaining = std::max<qint64>(1, *killAfterNs - m_started.nsecsElapsed());
            itimerspec when{};
            when.it_value.tv_sec = remaining / 1000000000;
            when.it_value.tv_nsec = remaining % 1000000000;
            ::timerfd_settime(timer, 0, &when, nullptr);
            fire = std::make_unique<QSocketNotifier>(timer, QSocketNotifier::Read);
            QObject::connect(fire.get(), &QSocketNotifier::activated, [this, &fire] {
                ::kill(m_pid, SIGKILL); // still ours: not reaped yet
                fire->setEnabled(false);
            });
        }
        // Already readable when the child has ended meanwhile: the loop then returns at once.
        loop.exec();
        fire.reset();
        if (timer >= 0)
            ::close(timer);

        // The descriptor can turn readable a moment before the child can be collected (seen
        // with slow tear-downs), so this waits; the child has ended or been killed by now.
        int status = 0;
        pid_t collected = -1;
        do
            collected = ::waitpid(m_pid, &status, 0);
        while (collected == -1 && errno == EINTR);
        if (collected != m_pid)
            return -1;
        m_elapsedNs = m_started.nsecsElapsed();
        m_pid = 0;
        return status;
    }

    qint64 elapsedNs() const { return m_elapsedNs; }
    qint64 sinceStartNs() const { return m_started.nsecsElapsed(); }

private:
    QElapsedTimer m_started;
    pid_t m_pid = -1;
    int m_pidfd = -1;
    qint64 m_elapsedNs = 0;
};

// New names in a folder: when the first appeared after a child's start, and whether any did.
// Events stay queued, so after a child's death they still tell whether it had begun writing.
class NameWatch final
{
public:
    explicit NameWatch(const QString& folder)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_valid = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                      IN_CREATE | IN_MOVED_TO) >= 0;
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    ~NameWatch()
    {
        m_notifier.reset();
        ::close(m_fd);
    }

    bool isValid() const { return m_valid; }
    // Times from now on count from this child's start.
    void follow(const Child* child) { m_child = child; }
    std::optional<qint64> firstSeen() const { return m_firstSeen; }
    bool sawAny()
    {
        drain();
        return m_any;
    }

private:
    void drain()
    {
        char buffer[4096];
        while (::read(m_fd, buffer, sizeof buffer) > 0) {
            if (!m_any && m_child)
                m_firstSeen = m_child->sinceStartNs();
            m_any = true;
        }
    }

    int m_fd = -1;
    bool m_valid = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    const Child* m_child = nullptr;
    bool m_any = false;
    std::optional<qint64> m_firstSeen;
};

bool copyExecutable(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).path());
    QFile::remove(to);
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner);
}

// Whether everything the children started has ended. The hand-over starts the installed client,
// which must be gone before the next run may replace its file; as the test is the subreaper of
// its children's orphans, those come back to it, and are reaped here.
bool orphansGone()
{
    for (;;) {
        const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid > 0)
            continue;
        return pid < 0 && errno == ECHILD;
    }
}

} // namespace

class TestKillInstall final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedAtRandomMoments_data();
    void killedAtRandomMoments();

private:
    // Everything one scenario needs: how to prepare a fresh home, what to start, and where the
    // first name it writes appears (relative to the home).
    struct Scenario
    {
        QString program;
        QString commandLine;
        QString firstWriteFolder;
        bool handOver = false;
        // The first name appears with the run's very first write, so kills need not start
        // before it. (The hand-over's first write is its copy, which gets a name only when done.)
        bool firstNameIsFirstWrite = true;
    };
    Scenario scenario(const QString& name) const;
    bool prepare(const QString& name, const TestHome& home);
    QString installedExe(const TestHome& home) const
    {
        return home.dataHome() + QStringLiteral("/tervoxcorval/corval/corvalin");
    }

    QTemporaryDir m_downloads;
    std::mt19937_64 m_random;
};

void TestKillInstall::initTestCase()
{
    QVERIFY(m_downloads.isValid());
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // Downloaded executables share one name, as a newer download of the same client would.
    QVERIFY(copyExecutable(probe(QStringLiteral("corvalin-installprobe-1_0_1_0")),
                           m_downloads.filePath(QStringLiteral("old/corvalin"))));
    QVERIFY(copyExecutable(probe(QStringLiteral("corvalin-installprobe-1_0_0_10")),
                           m_downloads.filePath(QStringLiteral("new/corvalin"))));
    QVERIFY(copyExecutable(probe(QStringLiteral("corvalin-update-probe")),
                           m_downloads.filePath(QStringLiteral("update/tervoxcorvaltmp.exe"))));

    bool ok = false;
    quint64 seed = qEnvironmentVariable("CORVALIN_KILL_SEED").toULongLong(&ok);
    if (!ok)
        seed = std::random_device{}() * 0x100000000ULL + std::random_device{}();
    qInfo("kill moments from seed %llu (CORVALIN_KILL_SEED=%llu replays them)", seed, seed);
    m_random.seed(seed);
}

TestKillInstall::Scenario TestKillInstall::scenario(const QString& name) const
{
    if (name == QLatin1String("first run"))
        return {m_downloads.filePath(QStringLiteral("new/corvalin")),
                m_downloads.filePath(QStringLiteral("new/corvalin")),
                QStringLiteral("/.local/share"), false};
    // Over an older installation the menu entries are rewritten first, then the client copied.
    if (name == QLatin1String("newer over older"))
        return {m_downloads.filePath(QStringLiteral("new/corvalin")),
                m_downloads.filePath(QStringLiteral("new/corvalin")),
                QStringLiteral("/.local/share/applications/Tervox Games/Corvalin"), false};
    // The command line is "-d " and the installed client's path in the run's home.
    return {m_downloads.filePath(QStringLiteral("update/tervoxcorvaltmp.exe")), QString(),
            QStringLiteral("/.local/share/tervoxcorval/corval"), true, false};
}

// The home before the run: empty for a first run, an older installation otherwise.
bool TestKillInstall::prepare(const QString& name, const TestHome& home)
{
    // A desktop, so that the desktop entry is part of every run.
    if (!QDir().mkpath(home.path() + QStringLiteral("/Desktop")))
        return false;
    if (name == QLatin1String("first run"))
        return true;
    const QString old = m_downloads.filePath(QStringLiteral("old/corvalin"));
    Child install(old, old);
    return install.isValid() && install.wait() == 0 && QFileInfo::exists(installedExe(home));
}

void TestKillInstall::killedAtRandomMoments_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("first run") << "first run";
    QTest::newRow("newer over older") << "newer over older";
    QTest::newRow("update hand-over") << "update hand-over";
}

void TestKillInstall::killedAtRandomMoments()
{
    QFETCH(QString, name);
    const Scenario how = scenario(name);
    const QString uninstallList = QStringLiteral("/machine/tervoxcorval/uninstall.ini");

    auto start = [&](const TestHome& home) {
        const QString line =
            how.handOver ? QStringLiteral("-d ") + installedExe(home) : how.commandLine;
        return std::make_unique<Child>(how.program, line);
    };

    // Uninterrupted runs: the state before and after, and when the writing starts and ends.
    Snapshot before;
    Snapshot after;
    std::vector<qint64> firstWrites;
    std::vector<qint64> ends;
    for (int i = 0; i < 3; ++i) {
        TestHome home;
        QVERIFY(prepare(name, home));
        const Snapshot was = snapshot(home.path());
        NameWatch first(home.path() + how.firstWriteFolder);
        QVERIFY(first.isValid());
        const auto child = start(home);
        QVERIFY(child->isValid());
        first.follow(child.get());
        QCOMPARE(child->wait(), 0);
        QVERIFY2(first.sawAny(), "the run wrote nothing where expected");
        firstWrites.push_back(*first.firstSeen());
        ends.push_back(child->elapsedNs());
        QVERIFY(QTest::qWaitFor(orphansGone, 30000));
        if (i == 0) {
            before = was;
            after = snapshot(home.path());
        }
    }
    std::sort(firstWrites.begin(), firstWrites.end());
    std::sort(ends.begin(), ends.end());
    // From a little before the earliest first write (or from the start) to the latest end.
    const qint64 from =
        how.firstNameIsFirstWrite ? std::max<qint64>(0, firstWrites.front() - 2'000'000) : 0;
    const qint64 to = ends.back() + 1'000'000;
    qInfo("%s: kill moments spread over %.1f to %.1f ms after the start", qPrintable(name),
          from / 1e6, to / 1e6);
    std::uniform_int_distribution<qint64> moment(from, to);

    int killedBeforeWriting = 0;
    int killedWhileWriting = 0;
    int endedOnTheirOwn = 0;
    int withTemporaries = 0;
    for (int run = 0; run < kRuns; ++run) {
        TestHome home;
        QVERIFY(prepare(name, home));
        const qint64 killAt = moment(m_random);
        NameWatch progress(home.path() + how.firstWriteFolder);
        const auto child = start(home);
        QVERIFY(child->isValid());
        const int status = child->wait(killAt);
        QVERIFY(status != -1);
        QVERIFY(QTest::qWaitFor(orphansGone, 30000));
        if (!WIFSIGNALED(status))
            ++endedOnTheirOwn;
        else if (progress.sawAny())
            ++killedWhileWriting;
        else
            ++killedBeforeWriting;

        const Verdict verdict = judge(snapshot(home.path()), before, after, uninstallList);
        QVERIFY2(verdict.faults.isEmpty(),
                 qPrintable(QStringLiteral("run %1, killed %2 us after the start: %3")
                                .arg(run)
                                .arg(killAt / 1000)
                                .arg(verdict.faults.join(QStringLiteral("; ")))));
        withTemporaries += !verdict.temporaries.isEmpty();

        // The next start makes everything whole.
        const auto again = start(home);
        QVERIFY(again->isValid());
        QCOMPARE(again->wait(), 0);
        QVERIFY(QTest::qWaitFor(orphansGone, 30000));
        Snapshot repaired = snapshot(home.path());
        std::erase_if(repaired, [](const auto& item) { return isTemporary(item.first); });
        const QString log = QStringLiteral("/.local/share/tervox/corval/res/update.log");
        if (how.handOver) {
            // The log keeps what the killed run wrote; it must end with a whole successful
            // hand-over.
            QVERIFY2(repaired[log].bytes.endsWith(after.at(log).bytes), repaired[log].bytes);
            repaired.erase(log);
        }
        Snapshot expected = after;
        expected.erase(log);
        if (repaired != expected) {
            QStringList differences;
            for (const auto& [path, entry] : expected) {
                if (!repaired.count(path) || repaired.at(path) != entry)
                    differences << QStringLiteral("missing or different: %1 (%2 %3)")
                                       .arg(path)
                                       .arg(entry.mode, 0, 8)
                                       .arg(repaired.count(path) ? repaired.at(path).mode : 0, 0,
                                            8);
            }
            for (const auto& [path, entry] : repaired) {
                if (!expected.count(path))
                    differences << QStringLiteral("extra: %1").arg(path);
            }
            QFAIL(
                qPrintable(QStringLiteral("run %1, killed %2 us after the start, not repaired: %3")
                               .arg(run)
                               .arg(killAt / 1000)
                               .arg(differences.join(QStringLiteral("; ")))));
        }
    }
    qInfo("%s: %d runs killed before their first name appeared, %d after it, %d ended before "
          "the kill; %d left a temporary file",
          qPrintable(name), killedBeforeWriting, killedWhileWriting, endedOnTheirOwn,
          withTemporaries);
    // Moments spread over the writing must catch runs in the middle of it, or this test would
    // show nothing.
    QVERIFY2(killedWhileWriting > 0, "no run was killed after it had begun writing");
}

QTEST_GUILESS_MAIN(TestKillInstall)
#include "tst_killinstall.moc"
