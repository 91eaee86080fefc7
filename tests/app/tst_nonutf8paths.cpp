#include "install/installrecords.h"
#include "logfile.h"
#include "support/portalprocess.h"
#include "support/rawchild.h"
#include "support/testhome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Paths that the system gives in bytes that are not UTF-8 text (a file name from an old archive,
// a Latin-1 home folder) reach the real client in its command line, its environment and its own
// location. None of them can be kept as text, and text made of them names another file: the
// client refuses such a path, and never acts on the other one.

namespace {

const QString kSeparator = QStringLiteral("=====================");

QByteArray bytesOf(const QString& path)
{
    return QFile::encodeName(path);
}

bool writeRaw(const QByteArray& path, const QByteArray& data, mode_t mode = 0644)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && ok;
}

QByteArray readRaw(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray data;
    char block[65536];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
        data.append(block, n);
    ::close(fd);
    return data;
}

bool makeFolders(const QByteArray& path)
{
    for (qsizetype at = 0;;) {
        at = path.indexOf('/', at + 1);
        const QByteArray part = at < 0 ? path : path.left(at);
        if (::mkdir(part.constData(), 0755) != 0 && errno != EEXIST)
            return false;
        if (at < 0)
            return true;
    }
}

// Removes what `root` holds, whatever its names.
void removeContents(const QByteArray& root)
{
    DIR* dir = ::opendir(root.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = root + '/' + name;
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            removeContents(path);
            ::rmdir(path.constData());
        } else {
            ::unlink(path.constData());
        }
    }
    ::closedir(dir);
}

// Everything below `root`, by path in bytes (names need not be text): folders, the MD5 of files,
// the targets of links. Links are not followed.
void rawTree(const QByteArray& root, std::map<QByteArray, QByteArray>& out)
{
    DIR* dir = ::opendir(root.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = root + '/' + name;
        struct stat st;
        if (::lstat(path.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            out[path] = "folder";
            rawTree(path, out);
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.constData(), target, sizeof target);
            out[path] = "link " + QByteArray(target, n > 0 ? n : 0);
        } else {
            out[path] = QCryptographicHash::hash(readRaw(path), QCryptographicHash::Md5).toHex();
        }
    }
    ::closedir(dir);
}

std::map<QByteArray, QByteArray> rawTree(const QByteArray& root)
{
    std::map<QByteArray, QByteArray> out;
    rawTree(root, out);
    return out;
}

QByteArrayList names(const std::map<QByteArray, QByteArray>& tree)
{
    QByteArrayList list;
    for (const auto& [path, what] : tree)
        list << path;
    return list;
}

// Ends, by their ids, the processes that run a file below `root`: clients that a client under
// test started (an updated one, a normal start), so that none outlives its test.
void stopProcessesBelow(const QByteArray& root)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == ::getpid())
            continue;
        char exe[4096];
        const QByteArray link = "/proc/" + QByteArray(entry->d_name) + "/exe";
        const ssize_t n = ::readlink(link.constData(), exe, sizeof exe);
        if (n > 0 && QByteArray(exe, n).startsWith(QByteArray(root + '/')))
            ::kill(pid_t(pid), SIGKILL);
    }
    ::closedir(proc);
}

// Whether a wait status is anything but a crash: a normal exit, or our own SIGTERM.
bool endedCleanly(int status)
{
    return WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

bool exitedWith(int status, int code)
{
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

} // namespace

class TestNonUtf8Paths final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void updateTargetIsRefused_data();
    void updateTargetIsRefused();
    void uninstallPathIsRefused();
    void startFromSuchAFolderInstallsNothing();
    void dataFoldersAreRefused_data();
    void dataFoldersAreRefused();

private:
    // One home for the whole run (the client's code in this process keeps its data folder once
    // known), emptied before each test.
    std::unique_ptr<TestHome> m_home = std::make_unique<TestHome>();
    QTcpServer m_silentPortal;
    QByteArray m_client; // the built client's bytes
};

void TestNonUtf8Paths::initTestCase()
{
    m_client = readRaw(bytesOf(builtBinary(QStringLiteral("corvalin"))));
    QVERIFY(!m_client.isEmpty());
    // Normal starts that follow a refusal get a login page that never arrives: the server takes
    // the request and never answers, so no page completes.
    QVERIFY(m_silentPortal.listen(QHostAddress::LocalHost, 0));
}

void TestNonUtf8Paths::init()
{
    QVERIFY(m_home->isValid());
    removeContents(bytesOf(m_home->path()));
    QVERIFY(QDir().mkpath(m_home->dataHome()));
    QVERIFY(QDir().mkpath(m_home->configHome()));
    qputenv("CORVALIN_PORTAL_URL", QByteArray(QByteArrayLiteral("http://127.0.0.1:") +
                                              QByteArray::number(m_silentPortal.serverPort())));
}

void TestNonUtf8Paths::cleanup()
{
    qunsetenv("CORVALIN_PORTAL_URL");
    stopProcessesBelow(bytesOf(m_home->path()));
}

void TestNonUtf8Paths::cleanupTestCase()
{
    // The temporary home's own clean-up would go by text, which does not name these files.
    removeContents(bytesOf(m_home->path()));
}

void TestNonUtf8Paths::updateTargetIsRefused_data()
{
    QTest::addColumn<QByteArray>("folder"); // below the home
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("byte 0xFF in the file name")
        << QByteArray("installed") << QByteArray("corval\xff");
    QTest::newRow("Latin-1 folder name")
        << QByteArray("Programme/Spi\xe9le") << QByteArray("corval");
    QTest::newRow("lone continuation byte") << QByteArray("installed") << QByteArray("c\x80rval");
}

// "-d" with a target the system names in such bytes: the copy is refused and logged as any
// refused copy is, and the client goes on as a normal start. Text made of the bytes (U+FFFD where
// they were) would have named a new file beside the target, and the update would have "succeeded"
// there and started it.
void TestNonUtf8Paths::updateTargetIsRefused()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, name);

    const QByteArray home = bytesOf(m_home->path());
    const QByteArray targetFolder = home + '/' + folder;
    const QByteArray target = targetFolder + '/' + name;
    QVERIFY(makeFolders(targetFolder));
    QVERIFY(writeRaw(target, "the installed client", 0755));
    const QByteArray cache = bytesOf(m_home->dataHome()) + "/cache";
    const QByteArray downloaded = cache + "/tervoxcorvaltmp.exe";
    QVERIFY(makeFolders(cache));
    QVERIFY(writeRaw(downloaded, m_client, 0755));
    QVERIFY(LogFile::makeFolder());
    // The target's top folder below the home, as it was.
    const QByteArray top = home + '/' + folder.split('/').first();
    const auto before = rawTree(top);

    RawChild child(downloaded, "-d " + target, home, {});
    QVERIFY(child.started());
    const QStringList expected{QStringLiteral("Update failure.Error Code:%1").arg(EILSEQ),
                               kSeparator};
    QTRY_COMPARE_WITH_TIMEOUT(LogFile::messages(), expected, 30000);
    // It goes on as a normal start, which is waiting for its login page.
    QCOMPARE(child.wait(0), -1);
    QVERIFY(endedCleanly(child.stop()));
    QCOMPARE(LogFile::messages(), expected);

    // The target and everything beside it as they were; no second file beside it.
    QCOMPARE(readRaw(target), QByteArray("the installed client"));
    QCOMPARE(names(rawTree(top)), names(before));
    QVERIFY(rawTree(top) == before);
}

// An uninstall run whose path the system names in such bytes removes nothing. Here the text made
// of the bytes is exactly the path of the real installation (whose data folder holds U+FFFD
// itself, in UTF-8), which is not the folder that was named.
void TestNonUtf8Paths::uninstallPathIsRefused()
{
    const QByteArray home = bytesOf(m_home->path());
    const QByteArray realData = home + "/data\xef\xbf\xbd"; // UTF-8 text: "data" and U+FFFD
    const QByteArray otherData = home + "/data\xff";        // not text
    const QByteArray installRoot = realData + "/tervoxcorval";
    QVERIFY(makeFolders(installRoot + "/corval/res"));
    QVERIFY(writeRaw(installRoot + "/corval/corvalin", m_client, 0755));
    QVERIFY(writeRaw(installRoot + "/corval/res/systemset.ini", "[Start]\r\nfirststart=0\r\n"));
    QVERIFY(writeRaw(installRoot + "/keep.txt", "the player's own file"));
    QVERIFY(makeFolders(otherData + "/tervoxcorval/corval"));
    QVERIFY(writeRaw(otherData + "/tervoxcorval/corval/corvalin", "another program"));
    const QByteArray menu = realData + "/applications/Tervox Games/Corvalin";
    QVERIFY(makeFolders(menu));
    QVERIFY(writeRaw(menu + "/\xe3\x80\x8a"
                            "Corvalin\xe3\x80\x8b.desktop",
                     "[Desktop Entry]\n"));
    QVERIFY(InstallRecords::writeProfileCopy(
        QStringLiteral("corvalin"), {QStringLiteral("x"), QStringLiteral("Corvalin"),
                                     QStringLiteral("Tervox Games"), QStringLiteral("x -u")}));
    const auto before = rawTree(home);

    RawChild child(installRoot + "/corval/corvalin",
                   "-u " + otherData + "/tervoxcorval/corval/corvalin", home,
                   {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")},
                   {"XDG_DATA_HOME=" + realData});
    QVERIFY(child.started());
    const int status = child.wait(60000);
    QVERIFY2(exitedWith(status, EXIT_FAILURE), qPrintable(QString::number(status)));
    // Nothing removed, from either tree, the installation's records included.
    QCOMPARE(names(rawTree(home)), names(before));
    QVERIFY(rawTree(home) == before);
}

// Started from a folder the system names in such bytes, the client cannot name its own file:
// it installs nothing, so no entry points to a copy that was never made.
void TestNonUtf8Paths::startFromSuchAFolderInstallsNothing()
{
    PortalProcess portal;
    QVERIFY(portal.start());
    qputenv("CORVALIN_PORTAL_URL", portal.baseUrl().toUtf8());
    qputenv("CORVALIN_UPDATE_URL", (portal.baseUrl() + QStringLiteral("/update")).toUtf8());
    const QByteArray home = bytesOf(m_home->path());
    const QByteArray folder = home + "/T\xe9l\xe9"
                                     "chargements";
    QVERIFY(makeFolders(folder));
    QVERIFY(writeRaw(folder + "/corvalin", m_client, 0755));
    // The log's folder, which the installation would otherwise make.
    QVERIFY(LogFile::makeFolder());

    RawChild child(folder + "/corvalin", folder + "/corvalin", home, {});
    qunsetenv("CORVALIN_UPDATE_URL");
    QVERIFY(child.started());
    // The login page completed, so the launcher's start, installation step included, is done.
    QTRY_VERIFY_WITH_TIMEOUT(
        !LogFile::messages().filter(QStringLiteral("getClientVersion.php")).isEmpty(), 60000);
    QCOMPARE(child.wait(0), -1);

    const QString data = m_home->dataHome();
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/tervoxcorval/corval/corvalin")));
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/applications/Tervox Games")));
    QVERIFY(!QFileInfo::exists(m_home->configHome() + QStringLiteral("/tervoxcorval")));
    QVERIFY(endedCleanly(child.stop()));
}

void TestNonUtf8Paths::dataFoldersAreRefused_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("folder"); // below the home
    QTest::addColumn<QByteArray>("commandLine");

    QTest::newRow("data folder, normal start") << QByteArray("XDG_DATA_HOME")
                                               << QByteArray("donn\xe9"
                                                             "es")
                                               << QByteArray();
    QTest::newRow("configuration folder, normal start")
        << QByteArray("XDG_CONFIG_HOME") << QByteArray("r\xe9glages") << QByteArray();
    QTest::newRow("home folder, normal start")
        << QByteArray("HOME") << QByteArray("Jos\xe9") << QByteArray();
    QTest::newRow("data folder, update") << QByteArray("XDG_DATA_HOME")
                                         << QByteArray("donn\xe9"
                                                       "es")
                                         << QByteArray("-d ");
}

// The data and configuration folders hold everything the client writes. Named in such bytes,
// they have no path here: a path of their text would be a second tree beside the real one. The
// client says so and ends with status 1, having written nothing.
void TestNonUtf8Paths::dataFoldersAreRefused()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, commandLine);

    const QByteArray home = bytesOf(m_home->path());
    const QByteArray named = home + '/' + folder;
    QVERIFY(makeFolders(named));
    QVERIFY(writeRaw(named + "/canary", "the player's own file"));
    const QByteArray program = home + "/corvalin";
    QVERIFY(writeRaw(program, m_client, 0755));
    const QByteArray target = home + "/installed";
    QVERIFY(writeRaw(target, "the installed client", 0755));
    const auto before = rawTree(home);

    QStringList unset;
    if (variable == "HOME")
        unset << QStringLiteral("XDG_DATA_HOME") << QStringLiteral("XDG_CONFIG_HOME");
    RawChild child(program, commandLine.isEmpty() ? program : commandLine + target, home, unset,
                   {variable + '=' + named});
    QVERIFY(child.started());
    const int status = child.wait(60000);
    QVERIFY2(exitedWith(status, EXIT_FAILURE), qPrintable(QString::number(status)));
    QCOMPARE(names(rawTree(home)), names(before));
    QVERIFY(rawTree(home) == before);
}

QTEST_GUILESS_MAIN(TestNonUtf8Paths)
#include "tst_nonutf8paths.moc"
