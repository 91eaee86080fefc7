#include "app/uninstallrun.h"
#include "install/autostart.h"
#include "install/installrecords.h"
#include "support/permissionshold.h"
#include "support/processwait.h"
#include "support/rawchild.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <optional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString kProbe = QStringLiteral(PROBE_DIR "/corvalin-installprobe-1_0_0_10");

// The installation's records: the client's profile, the organisation's folder of them, the entry
// in the machine's list of installed programs.
bool hasProfile()
{
    return QFileInfo::exists(InstallRecords::profileFile(QStringLiteral("corvalin")));
}
bool hasUserRecords()
{
    const QFileInfo folder(InstallRecords::userFolder());
    return folder.exists() || folder.isSymLink();
}
bool isListed()
{
    return InstallRecords::uninstallEntry().has_value();
}

} // namespace

class TestUninstallRun final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void isFolderEmpty();
    void removesTheInstallation();
    void pathOutsideInstallFolderKeepsFiles_data();
    void pathOutsideInstallFolderKeepsFiles();
    void makerFolderWithAnotherGameStays();
    void autostartEntryOnlyOurs_data();
    void autostartEntryOnlyOurs();
    void trashThatRefusesMeansDeletion_data();
    void trashThatRefusesMeansDeletion();
    void runRoleOfTheRealExecutable_data();
    void runRoleOfTheRealExecutable();
    void nothingRemovedThroughLinks_data();
    void nothingRemovedThroughLinks();

private:
    QString dataHome() const { return m_home->dataHome(); }
    QString installRoot() const { return dataHome() + "/tervoxcorval"; }
    QString installed() const { return installRoot() + "/corval/corvalin"; }
    QString menuFolder() const { return dataHome() + "/applications/Tervox Games/Corvalin"; }
    QString trash() const { return dataHome() + "/Trash/files"; }

    // A complete installation, made the way a launcher start makes it, plus the things the
    // uninstallation must leave alone.
    void install();

    std::unique_ptr<TestHome> m_home;
};

void TestUninstallRun::init()
{
    m_home.reset();
    m_home = std::make_unique<TestHome>();
    QVERIFY(m_home->isValid());
}

void TestUninstallRun::install()
{
    QVERIFY(QDir().mkpath(m_home->path() + "/Desktop"));
    const QString downloaded = m_home->path() + "/dl/corvalin";
    QVERIFY(QDir().mkpath(m_home->path() + "/dl"));
    QVERIFY(QFile::copy(kProbe, downloaded));
    QProcess process;
    process.start(downloaded, {});
    QVERIFY(hasEnded(process, 60000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QFileInfo::exists(installed()));
    QVERIFY(QFileInfo::exists(menuFolder() + u"/卸载-《Corvalin》.desktop"_s));
    QVERIFY(hasProfile());
    QVERIFY(isListed());
    QVERIFY(
        writeBytes(dataHome() + "/tervox/corval/res/systemset.ini", "[Setting]\r\nstart=1001\r\n"));
    QVERIFY(writeBytes(dataHome() + "/cache/tervoxcorvaltmpu.exe", "temporary uninstaller"));
}

void TestUninstallRun::isFolderEmpty()
{
    const QString folder = m_home->path() + "/f";
    QVERIFY(::isFolderEmpty(folder)); // missing
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::isFolderEmpty(folder));
    QVERIFY(writeBytes(folder + "/.hidden", ""));
    QVERIFY(!::isFolderEmpty(folder));
    QVERIFY(QFile::remove(folder + "/.hidden"));
    QVERIFY(QDir().mkpath(folder + "/sub"));
    QVERIFY(!::isFolderEmpty(folder));
}

void TestUninstallRun::removesTheInstallation()
{
    install();
    runUninstall(installed());

    QVERIFY(!QFileInfo::exists(installRoot()));
    QVERIFY(!QFileInfo::exists(m_home->path() + u"/Desktop/Tervox Games《Corvalin》.desktop"_s));
    QVERIFY(!QFileInfo::exists(dataHome() + "/applications/Tervox Games"));
    QVERIFY(QFileInfo::exists(dataHome() + "/applications"));
    QVERIFY(!hasUserRecords());
    // What stays: the machine entry, the per-user data folder, the temporary folder.
    QVERIFY(isListed());
    QVERIFY(QFileInfo::exists(dataHome() + "/tervox/corval/res/systemset.ini"));
    QVERIFY(QFileInfo::exists(dataHome() + "/cache/tervoxcorvaltmpu.exe"));

    // Removed items are in the trash, except the executable, which is deleted outright.
    const QStringList trashed = fileTree(trash());
    for (const QString& item :
         {u"Tervox Games《Corvalin》.desktop"_s, u"卸载-《Corvalin》.desktop"_s,
          u"《Corvalin》.desktop"_s, u"res/systemset.ini"_s, u"res/uninstall.ico"_s, u"Corvalin"_s,
          u"Tervox Games"_s, u"tervoxcorval/corval"_s}) {
        QVERIFY2(trashed.contains(item), qPrintable(item + " not in " + trashed.join(", ")));
    }
    QVERIFY(!trashed.contains("tervoxcorval/corval/corvalin"));

    // A second run finds nothing more to remove.
    const QStringList homeBefore = fileTree(m_home->path());
    runUninstall(installed());
    QCOMPARE(fileTree(m_home->path()), homeBefore);
}

void TestUninstallRun::pathOutsideInstallFolderKeepsFiles_data()
{
    QTest::addColumn<QString>("relativeExe");
    QTest::newRow("download folder") << "dl/corvalin";
    QTest::newRow("folder named like it in other case")
        << ".local/share/TervoxCorval/Corval/corvalin";
}

void TestUninstallRun::pathOutsideInstallFolderKeepsFiles()
{
    QFETCH(QString, relativeExe);
    install();
    const QString exe = m_home->path() + u'/' + relativeExe;
    if (!QFileInfo::exists(exe))
        QVERIFY(writeBytes(exe, "another program"));
    QVERIFY(writeBytes(QFileInfo(exe).path() + "/res/keep", "keep"));
    const QStringList installation = fileTree(installRoot());

    runUninstall(exe);
    QVERIFY(QFileInfo::exists(exe));
    QVERIFY(QFileInfo::exists(QFileInfo(exe).path() + "/res/keep"));
    QCOMPARE(fileTree(installRoot()), installation);
    QVERIFY(!QFileInfo::exists(menuFolder()));
    QVERIFY(!QFileInfo::exists(m_home->path() + u"/Desktop/Tervox Games《Corvalin》.desktop"_s));
    QVERIFY(!hasUserRecords());
}

void TestUninstallRun::makerFolderWithAnotherGameStays()
{
    install();
    QVERIFY(writeBytes(dataHome() + "/applications/Tervox Games/Other Game/other.desktop", "x"));
    // Something of the user's own in the game's folder keeps that folder too.
    QVERIFY(writeBytes(menuFolder() + "/notes.txt", "mine"));
    runUninstall(installed());
    QCOMPARE(
        fileTree(dataHome() + "/applications/Tervox Games"),
        QStringList({"Corvalin", "Corvalin/notes.txt", "Other Game", "Other Game/other.desktop"}));
    QVERIFY(!QFileInfo::exists(installRoot()));
}

void TestUninstallRun::autostartEntryOnlyOurs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("ours") << "ours" << true;
    // A desktop's "start with the session" setting copies the menu entry there.
    QTest::newRow("copy of the menu entry") << "menu copy" << true;
    QTest::newRow("another program's") << "other" << false;
}

void TestUninstallRun::autostartEntryOnlyOurs()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    install();
    const QString entry = m_home->configHome() + u"/autostart/《Corvalin》.desktop"_s;
    const QByteArray other = "[Desktop Entry]\nType=Application\nName=x\nExec=/usr/bin/other\n";
    if (kind == "ours") {
        QVERIFY(Autostart::enable(installed()).ok());
    } else if (kind == "menu copy") {
        QVERIFY(QDir().mkpath(QFileInfo(entry).path()));
        QVERIFY(QFile::copy(menuFolder() + u"/《Corvalin》.desktop"_s, entry));
    } else {
        QVERIFY(writeBytes(entry, other));
    }
    QCOMPARE(Autostart::isEnabled(installed()), kind != "other");

    runUninstall(installed());
    QVERIFY(!QFileInfo::exists(installRoot()));
    QCOMPARE(QFileInfo::exists(entry), !removed);
    if (!removed)
        QCOMPARE(readBytes(entry), other);
    QVERIFY(QFileInfo::exists(m_home->configHome() + "/autostart"));
}

void TestUninstallRun::trashThatRefusesMeansDeletion_data()
{
    QTest::addColumn<QString>("trashKind");
    // A trash the user cannot write (an administrator's copy of a home, a locked-down desktop).
    QTest::newRow("read-only trash folder") << "read-only";
    // The item's trash cannot take it: the toolkit says no.
    QTest::newRow("trash without a files folder") << "files is a file";
    // No trash folder at all: the toolkit moves the item into the working folder instead.
    QTest::newRow("trash is not a folder") << "trash is a file";
}

void TestUninstallRun::trashThatRefusesMeansDeletion()
{
    QFETCH(QString, trashKind);
    install();
    // Something of the user's outside the installation, which links inside it point to.
    const QString canary = m_home->path() + "/canary";
    QVERIFY(writeBytes(canary + "/notes.txt", "the user's notes"));
    QVERIFY(writeBytes(canary + "/inner/save.dat", QByteArray("\x00\x01saved game", 12)));
    const QString installFolder = installRoot() + "/corval";
    QVERIFY(QFile::link(canary, installFolder + "/res/linked-folder"));
    QVERIFY(QFile::link(canary + "/notes.txt", installFolder + "/linked-file"));
    QVERIFY(QFile::link(canary, installRoot() + "/linked-root"));
    const QMap<QString, QByteArray> canaryBefore = fingerprint(canary);

    const QString trashRoot = dataHome() + "/Trash";
    // Root writes into read-only folders: this thread gives that up while the run removes.
    std::optional<PermissionsHold> permissionsHold;
    if (trashKind == "read-only") {
        QVERIFY(QDir().mkpath(trashRoot));
        QVERIFY(QFile::setPermissions(trashRoot, QFile::ReadOwner | QFile::ExeOwner));
        permissionsHold.emplace();
        if (QDir(trashRoot).mkdir("probe"))
            QSKIP("this user writes into read-only folders");
    } else if (trashKind == "files is a file") {
        QVERIFY(QDir().mkpath(trashRoot + "/info"));
        QVERIFY(writeBytes(trashRoot + "/files", "not a folder"));
    } else {
        QVERIFY(writeBytes(trashRoot, "not a folder"));
    }
    const QMap<QString, QByteArray> trashBefore = fingerprint(trashRoot);
    // The uninstall run works in the folder it was started in.
    const QString workingFolder = m_home->path() + "/started-here";
    QVERIFY(QDir().mkpath(workingFolder));
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workingFolder));
    runUninstall(installed());
    QDir::setCurrent(previousFolder);
    permissionsHold.reset();

    // No installation behind, anywhere: not in place, not in the trash, not where it ran.
    QVERIFY(!QFileInfo::exists(installRoot()));
    QVERIFY(!QFileInfo::exists(m_home->path() + u"/Desktop/Tervox Games《Corvalin》.desktop"_s));
    QVERIFY(!QFileInfo::exists(dataHome() + "/applications/Tervox Games"));
    QVERIFY(!hasUserRecords());
    QCOMPARE(fingerprint(trashRoot), trashBefore);
    QCOMPARE(fileTree(workingFolder), QStringList());
    // The links went, not what they pointed to.
    QCOMPARE(fingerprint(canary), canaryBefore);
    QFile::setPermissions(trashRoot, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestUninstallRun::runRoleOfTheRealExecutable_data()
{
    QTest::addColumn<QStringList>("unset");
    QTest::newRow("on the desktop") << QStringList();
    // The run shows no window: it needs no window system.
    QTest::newRow("without a display") << QStringList{"DISPLAY", "WAYLAND_DISPLAY"};
}

void TestUninstallRun::runRoleOfTheRealExecutable()
{
    QFETCH(QStringList, unset);
    install();
    // The uninstall run as the temporary uninstaller starts it: raw command line "-u <path>".
    const QString temporary = dataHome() + "/cache/tervoxcorvaltmpu.exe";
    QVERIFY(QFile::remove(temporary));
    QVERIFY(QFile::copy(builtBinary("corvalin"), temporary));
    RawChild run(temporary, "-u " + installed(), m_home->path(), unset);
    QVERIFY(run.started());
    const int status = run.wait(60000);
    QVERIFY2(exitedWithZero(status), qPrintable(QString::number(status)));
    QVERIFY(!hasUserRecords());
    QVERIFY(!QFileInfo::exists(installRoot()));
    QVERIFY(!QFileInfo::exists(menuFolder()));
    QVERIFY(QFileInfo::exists(temporary));
    QVERIFY(isListed());
}

void TestUninstallRun::nothingRemovedThroughLinks_data()
{
    QTest::addColumn<QString>("linked");
    // The path given to the run reaches the install folder through a link in the user's folder.
    QTest::newRow("path through a link") << "path";
    // The user moved these elsewhere and left a link in their place.
    QTest::newRow("install folder") << "install folder";
    QTest::newRow("install root") << "install root";
    QTest::newRow("game's menu folder") << "menu folder";
    // A dotfile manager's link for the folder of the records, or for the whole configuration
    // folder.
    QTest::newRow("records folder") << "records folder";
    QTest::newRow("configuration folder") << "config folder";
}

void TestUninstallRun::nothingRemovedThroughLinks()
{
    QFETCH(QString, linked);
    install();
    // The user's folder that the link leads to, or that holds the link.
    const QString canary = m_home->path() + "/canary";
    QVERIFY(writeBytes(canary + "/notes.txt", "the user's notes"));
    QVERIFY(writeBytes(canary + "/inner/save.dat", QByteArray("\x00\x01saved game", 12)));
    QVERIFY(QFile::setPermissions(canary + "/inner/save.dat", QFile::ReadOwner));
    const QString installFolder = installRoot() + "/corval";
    // Moves `folder` into the canary and leaves a link to it in its place.
    const auto replaceByLink = [&](const QString& folder) {
        QVERIFY(QDir().rename(folder, canary + "/moved"));
        QVERIFY(QFile::link(canary + "/moved", folder));
    };
    QString exe = installed();
    if (linked == "path") {
        QVERIFY(QFile::link(installFolder, canary + "/link"));
        exe = canary + "/link/corvalin";
    } else if (linked == "install folder") {
        replaceByLink(installFolder);
    } else if (linked == "install root") {
        replaceByLink(installRoot());
    } else if (linked == "menu folder") {
        replaceByLink(menuFolder());
    } else if (linked == "records folder") {
        replaceByLink(m_home->configHome() + "/tervoxcorval");
    } else {
        QVERIFY(QDir().rename(m_home->configHome(), canary + "/config"));
        QVERIFY(QFile::link(canary + "/config", m_home->configHome()));
        QVERIFY(
            writeBytes(canary + "/config/other program/settings", "another program's settings"));
    }
    const QString records = canary + "/config/tervoxcorval"; // only in the last case
    // The records go, whatever folder holds them.
    QMap<QString, QByteArray> before;
    const QMap<QString, QByteArray> canaryBefore = fingerprint(canary);
    for (auto it = canaryBefore.cbegin(); it != canaryBefore.cend(); ++it) {
        if (!it.key().startsWith("config/tervoxcorval"))
            before.insert(it.key(), it.value());
    }

    // The uninstall run of the real executable, as the temporary uninstaller starts it.
    const QString temporary = dataHome() + "/cache/tervoxcorvaltmpu.exe";
    QVERIFY(QFile::remove(temporary));
    QVERIFY(QFile::copy(builtBinary("corvalin"), temporary));
    RawChild run(temporary, "-u " + exe, m_home->path());
    QVERIFY(run.started());
    const int status = run.wait(60000);
    QVERIFY2(exitedWithZero(status), qPrintable(QString::number(status)));

    // The installation is gone, links and all; what they led to stays byte for byte.
    QCOMPARE(fingerprint(canary), before);
    QVERIFY(!QFileInfo::exists(installRoot()) && !QFileInfo(installRoot()).isSymLink());
    QVERIFY(!hasUserRecords());
    QVERIFY(!QFileInfo::exists(records));
    QVERIFY(!QFileInfo::exists(m_home->path() + u"/Desktop/Tervox Games《Corvalin》.desktop"_s));
    QVERIFY(QFileInfo::exists(temporary));
}

QTEST_GUILESS_MAIN(TestUninstallRun)
#include "tst_uninstallrun.moc"
