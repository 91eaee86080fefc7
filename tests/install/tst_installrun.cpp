// The installation that a player's start of the real client makes: from downloads with odd modes
// and names, from a folder the system cannot name, and into homes where links stand in for the
// folders it writes into. The installation is done before the launcher shows.

#include "desktopentry.h"
#include "launcherdriver.h"
#include "platform/filetree.h"
#include "platform/profile.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString kLauncherTitle = QStringLiteral("Corvalin");
const QString kLauncherRole = QStringLiteral("corvalin-launcher");

int modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TestInstallRun final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void installedCopy_data();
    void installedCopy();
    void nothingWrittenThroughLinks_data();
    void nothingWrittenThroughLinks();
    void runningFromBeyondThePathLimit();

private:
    QString home() const { return m_home->path(); }
    QString dataHome() const { return home() + "/.local/share"; }
    QString installFolder() const { return dataHome() + "/tervoxcorval/corval"; }
    QString menuFolder() const { return dataHome() + "/applications/Tervox Games/Corvalin"; }
    QString desktopEntry() const { return home() + u"/Desktop/Tervox Games《Corvalin》.desktop"_s; }

    // A copy of the built client at `folder`/`name` with permission bits `mode`, as a browser
    // leaves a download.
    QString download(const QString& folder, const QByteArray& name, int mode);
    // Starts `program` as a player does, in the working folder of this process, and waits for its
    // launcher; false when it does not show.
    bool startClient(const QString& program);
    // Everything the client wrote to its standard error so far.
    QString clientLog()
    {
        m_log += m_client.readAllStandardError();
        return QString::fromUtf8(m_log);
    }
    // The entry is valid and starts `exe` with `argument`.
    void checkEntry(const QString& entry, const QString& exe, const QString& argument);

    FixtureServer m_portal; // takes the login page's request and never answers
    std::unique_ptr<QTemporaryDir> m_home;
    QProcess m_client;
    QByteArray m_clientBytes;
    QByteArray m_log;
};

void TestInstallRun::init()
{
    m_portal.setHeld(true);
    m_log.clear();
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QVERIFY(QDir().mkpath(home() + "/Desktop"));
    if (m_clientBytes.isEmpty())
        m_clientBytes = readBytes(builtBinary("corvalin"));
}

void TestInstallRun::cleanup()
{
    if (m_client.state() != QProcess::NotRunning) {
        m_client.kill();
        m_client.waitForFinished(20000);
    }
    // A tree deeper than the path limit cannot be removed by path, as the home's own removal does.
    if (m_home)
        Platform::removeTree(home() + "/deep");
    m_home.reset();
}

QString TestInstallRun::download(const QString& folder, const QByteArray& name, int mode)
{
    QDir().mkpath(folder);
    const QString path = folder + u'/' + QFile::decodeName(name);
    if (!QFile::copy(builtBinary("corvalin"), path) ||
        ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) != 0) {
        return {};
    }
    return path;
}

bool TestInstallRun::startClient(const QString& program)
{
    QProcessEnvironment env = clientEnvironment(home(), m_portal.baseUrl());
    env.insert("QT_LOGGING_RULES", "corvalin.debug=true");
    m_client.setProcessEnvironment(env);
    m_client.setProgram(program);
    m_client.start();
    if (!m_client.waitForStarted(20000))
        return false;
    const qint64 pid = m_client.processId();
    return QTest::qWaitFor(
        [&] {
            return m_client.state() == QProcess::Running &&
                   !windowOf(pid, kLauncherTitle, kLauncherRole).isEmpty();
        },
        90000);
}

void TestInstallRun::checkEntry(const QString& entry, const QString& exe, const QString& argument)
{
    QVERIFY2(QFileInfo::exists(entry), qPrintable(entry));
    QCOMPARE(validate(entry), QString());
    QCOMPARE(parseExec(entryValue(entry, "Exec")), std::optional<QStringList>({exe, argument}));
}

void TestInstallRun::installedCopy_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("installedName");
    QTest::addColumn<int>("installedMode");

    // Any local user could replace a copy that keeps this mode, and run their code as the player.
    QTest::newRow("download writable by everyone")
        << QByteArray("corvalin") << 0777 << QByteArray("corvalin") << 0755;
    QTest::newRow("download writable by its group")
        << QByteArray("corvalin") << 0770 << QByteArray("corvalin") << 0750;
    QTest::newRow("download for its owner only")
        << QByteArray("corvalin") << 0700 << QByteArray("corvalin") << 0700;
    // A name of 250 bytes is allowed; the copy's temporary name must not pass the limit of 255.
    const QByteArray longName = "corvalin-" + QByteArray(241, 'x');
    QTest::newRow("name of 250 bytes") << longName << 0755 << longName << 0755;
    // Desktop entries cannot hold control characters.
    QTest::newRow("control characters in the name")
        << QByteArray("corva\x01lin\t\x1f\x7f\n") << 0755 << QByteArray("corva_lin____") << 0755;
}

void TestInstallRun::installedCopy()
{
    QFETCH(QByteArray, name);
    QFETCH(int, mode);
    QFETCH(QByteArray, installedName);
    QFETCH(int, installedMode);

    const QString downloaded = download(home() + "/Downloads", name, mode);
    QVERIFY(!downloaded.isEmpty());
    QVERIFY2(startClient(downloaded), qPrintable(clientLog()));

    const QString installed = installFolder() + u'/' + QFile::decodeName(installedName);
    QCOMPARE(readBytes(installed), m_clientBytes);
    QCOMPARE(QString::number(modeOf(installed), 8), QString::number(installedMode, 8));
    // Nothing else beside it: no temporary copy, no copy under the raw name.
    QCOMPARE(QDir(installFolder())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({QFile::decodeName(installedName), "res"}));
    checkEntry(desktopEntry(), installed, "1");
    checkEntry(menuFolder() + u"/《Corvalin》.desktop"_s, installed, "1");
    checkEntry(menuFolder() + u"/卸载-《Corvalin》.desktop"_s, installed, "-u");
    // The download itself is left as it was.
    QCOMPARE(modeOf(downloaded), mode);
    QVERIFY(m_client.state() == QProcess::Running);
}

void TestInstallRun::nothingWrittenThroughLinks_data()
{
    QTest::addColumn<QString>("linked"); // below the data folder: a link to the user's folder
    QTest::addColumn<bool>("copied");    // the client is still installed beside it
    QTest::addColumn<bool>("unpacked");  // the default files too

    QTest::newRow("res folder") << "tervoxcorval/corval/res" << true << false;
    QTest::newRow("install folder") << "tervoxcorval/corval" << false << false;
    QTest::newRow("install root") << "tervoxcorval" << false << false;
    QTest::newRow("game's menu folder") << "applications/Tervox Games/Corvalin" << true << true;
    QTest::newRow("maker's menu folder") << "applications/Tervox Games" << true << true;
}

void TestInstallRun::nothingWrittenThroughLinks()
{
    QFETCH(QString, linked);
    QFETCH(bool, copied);
    QFETCH(bool, unpacked);

    // The user's folder holds files under the names the installation writes.
    const QString canary = home() + "/dotfiles";
    for (const QString& name :
         {u"uninstall.ico"_s, u"data.zip"_s, u"systemset.ini"_s, u"corvalin"_s,
          u"res/uninstall.ico"_s, u"corval/corvalin"_s, u"corval/res/data.zip"_s,
          u"《Corvalin》.desktop"_s, u"卸载-《Corvalin》.desktop"_s,
          u"Corvalin/《Corvalin》.desktop"_s}) {
        QVERIFY(writeBytes(canary + u'/' + name, "the user's " + name.toUtf8()));
    }
    QVERIFY(QFile::setPermissions(canary + "/corvalin", QFile::ReadOwner | QFile::WriteOwner));
    const QString link = dataHome() + u'/' + linked;
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(QFile::link(canary, link));
    const QMap<QString, QByteArray> before = fingerprint(canary);

    const QString downloaded = download(home() + "/Downloads", "corvalin", 0755);
    QVERIFY(!downloaded.isEmpty());
    QVERIFY2(startClient(downloaded), qPrintable(clientLog()));

    QCOMPARE(fingerprint(canary), before);
    QVERIFY(QFileInfo(link).isSymLink());
    QTRY_VERIFY2_WITH_TIMEOUT(clientLog().contains("not a folder of ours (a link, or missing)\r\n"),
                              qPrintable(clientLog()), 10000);
    const QString installed = installFolder() + "/corvalin";
    if (copied)
        QCOMPARE(readBytes(installed), m_clientBytes);
    if (unpacked)
        QVERIFY(QFileInfo::exists(installFolder() + "/res/uninstall.ico"));
    // Not unpacked: the marker stays unset, so a later start tries again.
    QCOMPARE(Platform::Profile::readString(dataHome() + "/tervox/corval/res/systemset.ini",
                                           "Setting", "start", "unset"),
             QString(unpacked ? "1001" : "unset"));
    // The desktop is the user's own folder, and gets its entry in any case.
    checkEntry(desktopEntry(), installed, "1");
    QVERIFY(m_client.state() == QProcess::Running);
}

void TestInstallRun::runningFromBeyondThePathLimit()
{
    // The client at the end of 21 folders of 200-byte names: deeper than a path may be (4096
    // bytes), so the system cannot tell the client its own path. Built from the inside out, each
    // step a short path.
    const QString name(200, u'd');
    const QString top = home() + "/deep";
    QVERIFY(!download(top, "corvalin", 0755).isEmpty());
    const QString wrap = home() + "/wrap";
    for (int level = 0; level < 21; ++level) {
        QVERIFY(QDir().mkdir(wrap));
        QVERIFY(QDir().rename(top, wrap + u'/' + name));
        QVERIFY(QDir().rename(wrap, top));
    }

    // Started from its own folder, reached one level at a time.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(top));
    bool reached = true;
    for (int level = 0; level < 21 && reached; ++level)
        reached = QDir::setCurrent(name);
    const bool started = reached && startClient("./corvalin");
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(reached);
    QVERIFY2(started, qPrintable(clientLog()));

    QTRY_VERIFY2_WITH_TIMEOUT(
        clientLog().contains("installation skipped: the path of the running executable is unknown"),
        qPrintable(clientLog()), 10000);
    // No entry that names a folder, nothing installed.
    QCOMPARE(QDir(home() + "/Desktop").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
    QVERIFY(!QFileInfo::exists(dataHome() + "/applications/Tervox Games"));
    QVERIFY(!QFileInfo::exists(installFolder()));
    QVERIFY(m_client.state() == QProcess::Running);
}

QTEST_GUILESS_MAIN(TestInstallRun)
#include "tst_installrun.moc"
