#include "app/uninstallrun.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "support/testhome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace Platform::Registry;

namespace {

const QString kProbe = QStringLiteral(PROBE_DIR "/corvalin-installprobe-1_0_0_10");
const QString kMachineEntry =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tervox Games《Corvalin》"_qs;

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(data);
}

QStringList tree(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    entries.sort();
    return entries;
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
    void runRoleOfTheRealExecutable();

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
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QFileInfo::exists(installed()));
    QVERIFY(QFileInfo::exists(menuFolder() + u"/卸载-《Corvalin》.desktop"_qs));
    QVERIFY(keyExists(Hive::CurrentUser, "Software\\tervoxcorval\\corvalin"));
    QVERIFY(keyExists(Hive::LocalMachine, kMachineEntry));
    writeFile(dataHome() + "/tervox/corval/res/systemset.ini", "[Setting]\r\nstart=1001\r\n");
    writeFile(dataHome() + "/cache/tervoxcorvaltmpu.exe", "temporary uninstaller");
}

void TestUninstallRun::isFolderEmpty()
{
    const QString folder = m_home->path() + "/f";
    QVERIFY(IsFolderEmpty(folder)); // missing
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(IsFolderEmpty(folder));
    writeFile(folder + "/.hidden", "");
    QVERIFY(!IsFolderEmpty(folder));
    QVERIFY(QFile::remove(folder + "/.hidden"));
    QVERIFY(QDir().mkpath(folder + "/sub"));
    QVERIFY(!IsFolderEmpty(folder));
}

void TestUninstallRun::removesTheInstallation()
{
    install();
    RunUninstall(installed());

    QVERIFY(!QFileInfo::exists(installRoot()));
    QVERIFY(!QFileInfo::exists(m_home->path() + u"/Desktop/Tervox Games《Corvalin》.desktop"_qs));
    QVERIFY(!QFileInfo::exists(dataHome() + "/applications/Tervox Games"));
    QVERIFY(QFileInfo::exists(dataHome() + "/applications"));
    QVERIFY(!keyExists(Hive::CurrentUser, "Software\\tervoxcorval"));
    // What stays: the machine entry, the per-user data folder, the temporary folder.
    QVERIFY(keyExists(Hive::LocalMachine, kMachineEntry));
    QVERIFY(QFileInfo::exists(dataHome() + "/tervox/corval/res/systemset.ini"));
    QVERIFY(QFileInfo::exists(dataHome() + "/cache/tervoxcorvaltmpu.exe"));

    // Removed items are in the trash, except the executable, which is deleted outright.
    const QStringList trashed = tree(trash());
    for (const QString& item :
         {u"Tervox Games《Corvalin》.desktop"_qs, u"卸载-《Corvalin》.desktop"_qs,
          u"《Corvalin》.desktop"_qs, u"res/systemset.ini"_qs, u"res/uninstall.ico"_qs,
          u"Corvalin"_qs, u"Tervox Games"_qs, u"tervoxcorval/corval"_qs}) {
        QVERIFY2(trashed.contains(item), qPrintable(item + " not in " + trashed.join(", ")));
    }
    QVERIFY(!trashed.contains("tervoxcorval/corval/corvalin"));

    // A second run finds nothing more to remove.
    const QStringList homeBefore = tree(m_home->path());
    RunUninstall(installed());
    QCOMPARE(tree(m_home->path()), homeBefore);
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
        writeFile(exe, "another program");
    writeFile(QFileInfo(exe).path() + "/res/keep", "keep");
    const QStringList installation = tree(installRoot());

    RunUninstall(exe);
    QVERIFY(QFileInfo::exists(exe));
    QVERIFY(QFileInfo::exists(QFileInfo(exe).path() + "/res/keep"));
    QCOMPARE(tree(installRoot()), installation);
    QVERIFY(!QFileInfo::exists(menuFolder()));
    QVERIFY(!QFileInfo::exists(m_home->path() + u"/Desktop/Tervox Games《Corvalin》.desktop"_qs));
    QVERIFY(!keyExists(Hive::CurrentUser, "Software\\tervoxcorval"));
}

void TestUninstallRun::makerFolderWithAnotherGameStays()
{
    install();
    writeFile(dataHome() + "/applications/Tervox Games/Other Game/other.desktop", "x");
    // Something of the user's own in the game's folder keeps that folder too.
    writeFile(menuFolder() + "/notes.txt", "mine");
    RunUninstall(installed());
    QCOMPARE(
        tree(dataHome() + "/applications/Tervox Games"),
        QStringList({"Corvalin", "Corvalin/notes.txt", "Other Game", "Other Game/other.desktop"}));
    QVERIFY(!QFileInfo::exists(installRoot()));
}

void TestUninstallRun::runRoleOfTheRealExecutable()
{
    install();
    // The uninstall run as the temporary uninstaller starts it: raw command line "-u <path>".
    const QString temporary = dataHome() + "/cache/tervoxcorvaltmpu.exe";
    QVERIFY(QFile::remove(temporary));
    QVERIFY(QFile::copy(builtBinary("corvalin"), temporary));
    const Platform::ProcessStart started = Platform::startProcess(temporary, "-u " + installed());
    QVERIFY(started.ok);
    QTRY_VERIFY_WITH_TIMEOUT(!keyExists(Hive::CurrentUser, "Software\\tervoxcorval"), 60000);
    QVERIFY(!QFileInfo::exists(installRoot()));
    QVERIFY(!QFileInfo::exists(menuFolder()));
    QVERIFY(QFileInfo::exists(temporary));
    QVERIFY(keyExists(Hive::LocalMachine, kMachineEntry));
}

QTEST_GUILESS_MAIN(TestUninstallRun)
#include "tst_uninstallrun.moc"
