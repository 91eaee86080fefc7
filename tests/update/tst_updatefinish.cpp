#include "install/installpaths.h"
#include "install/shortcut.h"
#include "logfile.h"
#include "platform/folders.h"
#include "settings/settings.h"
#include "support/rawchild.h"
#include "support/testfiles.h"
#include "support/testhome.h"
#include "update/updatefinish.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kProbe = QStringLiteral(UPDATE_PROBE_PATH);
const QString kSeparator = QStringLiteral("=====================");

QString md5Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Whether a wait status is anything but a crash: a normal exit, or our own SIGTERM.
bool endedCleanly(int status)
{
    return WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// Ends processes (started by the updated client) that run the file at `path`, found by id.
void stopProcessesRunning(const QString& path)
{
    struct stat target;
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        struct stat exe;
        const QByteArray link = "/proc/" + entry.toLatin1() + "/exe";
        if (isPid && ::stat(link.constData(), &exe) == 0 && exe.st_dev == target.st_dev &&
            exe.st_ino == target.st_ino)
            ::kill(pid, SIGKILL);
    }
}

// The menu entry that a normal start's installation writes: the sign that one has run.
QString menuEntry()
{
    const Platform::Result<QString> programs = programsFolder();
    return programs ? gameMenuFolder(*programs) + u'/' + clientShortcutName() : QString();
}

bool makeLink(const QString& target, const QString& link)
{
    return QFile::link(target, link);
}

} // namespace

class TestUpdateFinish final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void targetRule_data();
    void targetRule();
    void pipeIsRefusedWithoutWaiting();
    void refusalIsOneLogLine();
    void successReplacesTargetAndStartsIt_data();
    void successReplacesTargetAndStartsIt();
    void builtClientFinishesUpdate_data();
    void builtClientFinishesUpdate();
    void refusedUpdateBecomesNormalStart_data();
    void refusedUpdateBecomesNormalStart();
    void refusedCopyIsLoggedAndReturns();

private:
    // Puts `program` where a downloader leaves the new client; returns that path.
    QString download(const QString& program);
    // The install folder (%I), the work folder of the player's own files (%W) and `downloaded`
    // (%D) put into `text`.
    QString expand(QString text, const QString& downloaded = {}) const;
    // The player's files, clients and links around the install folder that the cases name; the
    // install folder's file under the downloaded client's installed name is a program without a
    // version record.
    bool makeFixture();

    TestHome m_home;
    QTcpServer m_silentPortal;
    QString m_work;
    const QString m_old = QStringLiteral("earlier line");
};

void TestUpdateFinish::initTestCase()
{
    QVERIFY(m_home.isValid());
    // A started client's login page never arrives (the server takes the request and never
    // answers), so no page completes and no version check is logged here.
    QVERIFY(m_silentPortal.listen(QHostAddress::LocalHost, 0));
    qputenv("CORVALIN_PORTAL_URL", QByteArray(QByteArrayLiteral("http://127.0.0.1:") +
                                              QByteArray::number(m_silentPortal.serverPort())));
    m_work = m_home.path() + QStringLiteral("/work");
}

void TestUpdateFinish::init()
{
    QDir(Platform::appDataFolder()).removeRecursively();
    QDir(m_work).removeRecursively();
    QVERIFY(QDir().mkpath(m_work));
    QVERIFY(LogFile::makeFolder());
    QVERIFY(writeUpdateLog(m_old).ok());
}

// A client that a faulty update started from one of the case's files keeps the test's output
// open; it must not outlive the case.
void TestUpdateFinish::cleanup()
{
    for (const QString& root : {m_work, installFolder()}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            stopProcessesRunning(it.next());
    }
}

QString TestUpdateFinish::download(const QString& program)
{
    const QString cache = Platform::appDataFolder() + QStringLiteral("/cache");
    const QString path = cache + QStringLiteral("/tervoxcorvaltmp.exe");
    if (!QDir().mkpath(cache) || !QFile::copy(program, path))
        return {};
    return path;
}

QString TestUpdateFinish::expand(QString text, const QString& downloaded) const
{
    return text.replace(QStringLiteral("%I"), installFolder())
        .replace(QStringLiteral("%W"), m_work)
        .replace(QStringLiteral("%D"), downloaded);
}

bool TestUpdateFinish::makeFixture()
{
    const QByteArray client = readBytes(kProbe);
    const QString install = installFolder();
    return QDir().mkpath(install + QStringLiteral("/res")) &&
           writeBytes(m_work + QStringLiteral("/notes.txt"), "the player's notes") &&
           writeBytes(m_work + QStringLiteral("/corvalin"), "the player's own program") &&
           writeBytes(m_work + QStringLiteral("/client"), client) &&
           writeBytes(m_work + QStringLiteral("/Tervox Games/my client/corval client.exe"),
                      client) &&
           QFile::copy(QStringLiteral("/bin/sleep"), m_work + QStringLiteral("/program")) &&
           QDir().mkpath(m_work + QStringLiteral("/sub")) &&
           makeLink(m_work + QStringLiteral("/notes.txt"),
                    m_work + QStringLiteral("/link-to-notes")) &&
           makeLink(m_work + QStringLiteral("/client"),
                    m_work + QStringLiteral("/link-to-client")) &&
           makeLink(install + QStringLiteral("/res"), m_work + QStringLiteral("/intoinstall")) &&
           writeBytes(install + QStringLiteral("/client"), client) &&
           QFile::copy(QStringLiteral("/bin/sleep"),
                       install + QStringLiteral("/tervoxcorvaltmp.exe")) &&
           writeBytes(install + QStringLiteral("/notes.txt"), "notes kept in the install folder") &&
           makeLink(m_work + QStringLiteral("/notes.txt"),
                    install + QStringLiteral("/link-to-notes")) &&
           makeLink(m_work + QStringLiteral("/sub"), install + QStringLiteral("/outside"));
}

void TestUpdateFinish::targetRule_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("relative"); // given relative to %W, the current folder
    QTest::addColumn<bool>("installFolderKnown");
    QTest::addColumn<bool>("accepted");

    // The installation's client, under the name it has for this executable or any other.
    QTest::newRow("installed name, file deleted") << "%I/corvalin" << false << true << true;
    QTest::newRow("installed name holding another file")
        << "%I/tervoxcorvaltmp.exe" << false << true << true;
    QTest::newRow("other name in the install folder, no file")
        << "%I/corval" << false << true << true;
    QTest::newRow("client in the install folder") << "%I/client" << false << true << true;
    QTest::newRow("text file in the install folder") << "%I/notes.txt" << false << true << false;
    // The copy replaces the link itself; the file it points to stays.
    QTest::newRow("link in the install folder to the player's file")
        << "%I/link-to-notes" << false << true << true;
    QTest::newRow("install folder not ours") << "%I/corvalin" << false << false << false;
    QTest::newRow("the install folder itself") << "%I" << false << true << false;
    QTest::newRow("trailing separator") << "%I/" << false << true << false;
    QTest::newRow("relative path to the installed client") << "%I/corvalin" << true << true << true;
    QTest::newRow("install folder reached through a link and ..")
        << "%W/intoinstall/../corvalin" << false << true << true;
    // Lexically this is the installed name; the system resolves it to the player's file.
    QTest::newRow(".. after a link out of the install folder")
        << "%I/outside/../corvalin" << false << true << false;
    QTest::newRow("quoted installed client") << "\"%I/corvalin\"" << false << true << false;

    // Elsewhere only a client, by its version record.
    QTest::newRow("client elsewhere") << "%W/client" << false << true << true;
    QTest::newRow("client elsewhere, spaces in the path")
        << "%W/Tervox Games/my client/corval client.exe" << false << true << true;
    QTest::newRow("relative path to a client") << "%W/client" << true << true << true;
    QTest::newRow("the player's text file") << "%W/notes.txt" << false << true << false;
    QTest::newRow("relative path to the player's file") << "%W/notes.txt" << true << true << false;
    QTest::newRow("the player's file named like the client")
        << "%W/corvalin" << false << true << false;
    QTest::newRow("program without a version record") << "%W/program" << false << true << false;
    QTest::newRow("link elsewhere to the player's file")
        << "%W/link-to-notes" << false << true << false;
    // What would be replaced is the link, which is no client.
    QTest::newRow("link elsewhere to a client") << "%W/link-to-client" << false << true << false;
    QTest::newRow("missing file elsewhere") << "%W/new" << false << true << false;
    QTest::newRow("missing folder") << "%W/nowhere/corvalin" << false << true << false;
    QTest::newRow("folder") << "%W/sub" << false << true << false;
    QTest::newRow("trailing space after a client") << "%W/client " << false << true << false;
    QTest::newRow("quoted client") << "\"%W/client\"" << false << true << false;
    QTest::newRow("nothing") << "" << false << true << false;
}

// Which paths the update may replace, decided on real files in the test's own process.
void TestUpdateFinish::targetRule()
{
    QFETCH(QString, target);
    QFETCH(bool, relative);
    QFETCH(bool, installFolderKnown);
    QFETCH(bool, accepted);

    QVERIFY(makeFixture());
    target = expand(target);
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_work));
    if (relative)
        target = QDir(m_work).relativeFilePath(target);
    const InstalledClient installed{installFolderKnown ? installFolder() : QString(),
                                    QStringLiteral("tervoxcorvaltmp.exe")};
    const bool result = isUpdateTarget(target, installed);
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(result, accepted);
}

// A pipe is never opened for its record: nobody writes to it, and the check must not wait.
void TestUpdateFinish::pipeIsRefusedWithoutWaiting()
{
    const QString pipe = m_work + QStringLiteral("/pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(!isUpdateTarget(pipe, {installFolder(), QStringLiteral("corvalin")}));
}

// The path comes from a command line; a line end in it must not forge a line of the log.
void TestUpdateFinish::refusalIsOneLogLine()
{
    const InstalledClient installed{installFolder(), QStringLiteral("corvalin")};
    const QString forged = m_work + QStringLiteral("/a\r\n2019- 3- 5 : \tUpdateModule\tb");
    QVERIFY(!finishUpdate(forged, installed));
    QCOMPARE(LogFile::messages(),
             (QStringList{m_old,
                          QStringLiteral("Update refused.Not a client:") + m_work +
                              QStringLiteral("/a??2019- 3- 5 : ?UpdateModule?b"),
                          kSeparator}));
}

void TestUpdateFinish::successReplacesTargetAndStartsIt_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("before"); // "client", "nothing" or "link to the player's notes"
    QTest::addColumn<bool>("relative");

    QTest::newRow("installed client replaced") << "%I/corvalin"
                                               << "client" << false;
    QTest::newRow("installed client deleted") << "%I/corvalin"
                                              << "nothing" << false;
    QTest::newRow("client elsewhere, spaces in the path")
        << "%W/Tervox Games/my client/corval client.exe"
        << "client" << false;
    QTest::newRow("relative path to the installed client") << "%I/corvalin"
                                                           << "client" << true;
    QTest::newRow("link in the install folder to the player's file")
        << "%I/corvalin"
        << "link to the player's notes" << false;
}

void TestUpdateFinish::successReplacesTargetAndStartsIt()
{
    QFETCH(QString, target);
    QFETCH(QString, before);
    QFETCH(bool, relative);

    const QString downloaded = download(kProbe);
    QVERIFY(!downloaded.isEmpty());
    target = expand(target);
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    const QString notes = m_work + QStringLiteral("/notes.txt");
    QVERIFY(writeBytes(notes, "the player's notes"));
    // An older client: one that carries a version record too.
    if (before == QLatin1String("client"))
        QVERIFY(QFile::copy(builtBinary(QStringLiteral("corvalin")), target));
    else if (before != QLatin1String("nothing"))
        QVERIFY(makeLink(notes, target));
    const QString absoluteTarget = target;
    if (relative)
        target = QDir(m_work).relativeFilePath(target);
    const QString report = m_work + QStringLiteral("/started.txt");
    qputenv("UPDATE_PROBE_OUT", QFile::encodeName(report));

    RawChild child(downloaded, QStringLiteral("-d ") + target, m_work);
    qunsetenv("UPDATE_PROBE_OUT");
    QVERIFY(child.started());
    const int status = child.wait(60000);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    const QByteArray newClient = readBytes(downloaded);
    QVERIFY(!QFileInfo(absoluteTarget).isSymLink());
    QCOMPARE(readBytes(absoluteTarget), newClient);
    QVERIFY(QFileInfo(absoluteTarget).isExecutable());
    QCOMPARE(readBytes(notes), QByteArray("the player's notes"));
    QCOMPARE(
        LogFile::messages(),
        (QStringList{m_old, QStringLiteral("Finish download,current file md5=") + md5Of(newClient),
                     QStringLiteral("Update success.Current Version:1.0.0.1"), kSeparator}));

    // The updated client was started with no command line: its raw command line is the path
    // as given.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(report), 30000);
    QCOMPARE(QString::fromUtf8(readBytes(report)), target + u'\n' + absoluteTarget + u'\n');
}

void TestUpdateFinish::builtClientFinishesUpdate_data()
{
    QTest::addColumn<QStringList>("unset");
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<int>("downloadMode");
    QTest::newRow("on the desktop") << QStringList() << QStringLiteral("corval") << 0755;
    // A downloader in a terminal session or a service: the role needs no window system.
    QTest::newRow("without a display")
        << QStringList{QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")}
        << QStringLiteral("corval") << 0755;
    // The copy's temporary file must not take a name longer than the 255 bytes a name may have.
    QTest::newRow("target name of 250 bytes") << QStringList() << QString(250, u'c') << 0755;
    // A client that any local user may replace would run their code as the player.
    QTest::newRow("download writable by everyone")
        << QStringList() << QStringLiteral("corval") << 0777;
}

void TestUpdateFinish::builtClientFinishesUpdate()
{
    QFETCH(QStringList, unset);
    QFETCH(QString, targetName);
    QFETCH(int, downloadMode);
    const QString client = builtBinary(QStringLiteral("corvalin"));
    const QString downloaded = download(client);
    QVERIFY(!downloaded.isEmpty());
    QCOMPARE(::chmod(QFile::encodeName(downloaded).constData(), mode_t(downloadMode)), 0);
    // The installed client, an older one.
    const QString target = installFolder() + u'/' + targetName;
    QVERIFY(QDir().mkpath(installFolder()));
    QVERIFY(QFile::copy(kProbe, target));

    RawChild child(downloaded, QStringLiteral("-d ") + target, m_work, unset);
    QVERIFY(child.started());
    const int status = child.wait(60000);
    // The updated client, which makes a normal start (one without a display cannot, and ends).
    stopProcessesRunning(target);
    QVERIFY2(exitedWithZero(status), qPrintable(QString::number(status)));

    const QByteArray newClient = readBytes(client);
    QCOMPARE(readBytes(target), newClient);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    QCOMPARE(QString::number(st.st_mode & 07777, 8), QStringLiteral("755"));
    QCOMPARE(
        LogFile::messages(),
        (QStringList{m_old, QStringLiteral("Finish download,current file md5=") + md5Of(newClient),
                     QStringLiteral("Update success.Current Version:1.0.0.1"), kSeparator}));
    // No temporary copy beside it (the started client may have unpacked its res folder there).
    QCOMPARE(QDir(installFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{targetName});
}

void TestUpdateFinish::refusedUpdateBecomesNormalStart_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<bool>("targetRuns");  // a program runs from %I/tervoxcorvaltmp.exe
    QTest::addColumn<bool>("installLink"); // %I is a link to the player's folder %W/sub
    QTest::addColumn<QString>("firstLine");

    const QString refused = QStringLiteral("Update refused.Not a client:");
    QTest::newRow("the player's text file")
        << "-d %W/notes.txt" << false << false << refused + "%W/notes.txt";
    QTest::newRow("link to the player's file")
        << "-d %W/link-to-notes" << false << false << refused + "%W/link-to-notes";
    QTest::newRow("missing file outside the install folder")
        << "-d %W/new" << false << false << refused + "%W/new";
    QTest::newRow(".. after a link out of the install folder")
        << "-d %I/outside/../corvalin" << false << false << refused + "%I/outside/../corvalin";
    QTest::newRow("nothing after -d") << "-d " << false << false << refused;
    QTest::newRow("quoted installed client")
        << "-d \"%I/corvalin\"" << false << false << refused + "\"%I/corvalin\"";
    // Through a link, the install folder's names would be the player's files.
    QTest::newRow("install folder a link to the player's folder")
        << "-d %I/corvalin" << false << true << refused + "%I/corvalin";
    // A client, so the copy is tried, and refused as the system refuses it.
    QTest::newRow("installed client running")
        << "-d %I/tervoxcorvaltmp.exe" << true << false
        << QStringLiteral("Update failure.Error Code:%1").arg(ETXTBSY);
    QTest::newRow("own file as target")
        << "-d %D" << false << false << QStringLiteral("Update failure.Error Code:%1").arg(ETXTBSY);
}

// The shipped client, downloaded and started with "-d" on a file it may not replace: nothing of
// the player's changes, the refusal is logged, and it goes on as a normal start.
void TestUpdateFinish::refusedUpdateBecomesNormalStart()
{
    QFETCH(QString, commandLine);
    QFETCH(bool, targetRuns);
    QFETCH(bool, installLink);
    QFETCH(QString, firstLine);

    const QString downloaded = download(builtBinary(QStringLiteral("corvalin")));
    QVERIFY(!downloaded.isEmpty());
    const QByteArray downloadedBytes = readBytes(downloaded);
    QVERIFY(makeFixture());
    const QString running = installFolder() + QStringLiteral("/tervoxcorvaltmp.exe");
    if (installLink) {
        QVERIFY(QDir(installFolder()).removeRecursively());
        QVERIFY(makeLink(m_work + QStringLiteral("/sub"), installFolder()));
    }
    QProcess runningTarget;
    if (targetRuns) {
        runningTarget.start(running, {QStringLiteral("600")});
        QVERIFY(runningTarget.waitForStarted(10000));
    }
    const QByteArray runningBytes = readBytes(running);
    const auto work = fingerprint(m_work);
    const QString entry = menuEntry();
    QVERIFY(!entry.isEmpty());
    QVERIFY(!QFileInfo::exists(entry));

    RawChild child(downloaded, expand(commandLine, downloaded), m_work);
    QVERIFY(child.started());
    // The installation step of a normal start writes the menu entry, after the refusal's lines.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entry), 60000);
    QCOMPARE(LogFile::messages(), (QStringList{m_old, expand(firstLine, downloaded), kSeparator}));
    QCOMPARE(child.wait(0), -1);
    QVERIFY2(endedCleanly(child.stop()), "the normal start crashed");

    QVERIFY(fingerprint(m_work) == work);
    QCOMPARE(readBytes(downloaded), downloadedBytes);
    if (targetRuns) {
        QCOMPARE(readBytes(running), runningBytes);
        runningTarget.kill();
        runningTarget.waitForFinished(10000);
    }
    // No temporary copy is left in the install folder.
    QVERIFY(QDir(installFolder())
                .entryList(QDir::Files | QDir::Hidden | QDir::System)
                .filter(QStringLiteral(".corvalin-copy"))
                .isEmpty());
}

// A refused copy returns with the error number the copy gave, logged; nothing is started.
void TestUpdateFinish::refusedCopyIsLoggedAndReturns()
{
    QString copiedFrom;
    const Platform::Result<void> finished = finishUpdate(
        QStringLiteral("/nowhere/corval"), [&](const QString& source, const QString& target) {
            copiedFrom = source;
            return Platform::systemError(EACCES, target);
        });
    QVERIFY(!finished.ok());
    QCOMPARE(finished.error().kind, EACCES);
    QCOMPARE(copiedFrom, QCoreApplication::applicationFilePath());
    QCOMPARE(
        LogFile::messages(),
        (QStringList{m_old, QStringLiteral("Update failure.Error Code:") + QString::number(EACCES),
                     kSeparator}));
}

QTEST_GUILESS_MAIN(TestUpdateFinish)
#include "tst_updatefinish.moc"
