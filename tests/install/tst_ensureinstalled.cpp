#include "desktopentry.h"
#include "install/installpaths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "res/resources.h"
#include "support/processwait.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace Platform::Registry;

namespace {

const QString kProbeDir = QStringLiteral(PROBE_DIR);
const QString kEntryName = u"Tervox Games《Corvalin》"_s;
const QString kUninstallList = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

QString probe(const QString& variant)
{
    return kProbeDir + "/corvalin-installprobe-" + variant;
}

std::optional<QString> registryValue(Hive hive, const QString& key, const QString& name)
{
    return Key::open(hive, key, Access::Read).value(name);
}

} // namespace

class TestEnsureInstalled final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void versionNumbers_data();
    void versionNumbers();
    void firstStartOutsideInstallFolder();
    void startOfInstalledExecutable();
    void iconFileRepaired_data();
    void iconFileRepaired();
    void versionsDecideTheCopy_data();
    void versionsDecideTheCopy();
    void uninstallEntryWrittenOnceProfileFollows();
    void machineFolderNotWritable();
    void unwritableHomeDoesNotCrash();

private:
    QString installFolder() const { return m_home->dataHome() + "/tervoxcorval/corval"; }
    QString settingsFile() const { return m_home->dataHome() + "/tervox/corval/res/systemset.ini"; }
    QString menuFolder() const
    {
        return m_home->dataHome() + "/applications/Tervox Games/Corvalin";
    }
    QString desktopEntry() const
    {
        return m_home->path() + u"/Desktop/Tervox Games《Corvalin》.desktop"_s;
    }
    QString clientEntry() const { return menuFolder() + u"/《Corvalin》.desktop"_s; }
    QString uninstallEntry() const { return menuFolder() + u"/卸载-《Corvalin》.desktop"_s; }

    // A copy of probe `variant` at `folder`/`name`, as a downloaded executable would be.
    QString stage(const QString& variant, const QString& folder, const QString& name = "corvalin");
    void run(const QString& exe);
    void setFirstStart(const QString& value);
    QString firstStart() const;
    // The entry exists, the validator accepts it and it starts `exe` with `argument`.
    void checkEntry(const QString& entry, const QString& exe, const QString& argument);

    std::unique_ptr<TestHome> m_home;
};

void TestEnsureInstalled::init()
{
    m_home.reset();
    m_home = std::make_unique<TestHome>();
    QVERIFY(m_home->isValid());
}

QString TestEnsureInstalled::stage(const QString& variant, const QString& folder,
                                   const QString& name)
{
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    QFile::remove(path);
    if (!QFile::copy(probe(variant), path))
        return {};
    return path;
}

void TestEnsureInstalled::run(const QString& exe)
{
    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(exe, {});
    QVERIFY2(hasEnded(process, 60000), qPrintable(exe));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestEnsureInstalled::setFirstStart(const QString& value)
{
    QDir().mkpath(QFileInfo(settingsFile()).path());
    QVERIFY(Platform::Profile::writeString(settingsFile(), "Start", "firststart", value));
}

QString TestEnsureInstalled::firstStart() const
{
    return Platform::Profile::readString(settingsFile(), "Start", "firststart", "<none>");
}

void TestEnsureInstalled::checkEntry(const QString& entry, const QString& exe,
                                     const QString& argument)
{
    QVERIFY2(QFileInfo::exists(entry), qPrintable(entry));
    QCOMPARE(validate(entry), QString());
    QCOMPARE(parseExec(entryValue(entry, "Exec")), std::optional<QStringList>({exe, argument}));
}

void TestEnsureInstalled::versionNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("release") << "1.0.0.1" << 1001;
    QTest::newRow("last part grows the number") << "1.0.0.10" << 10010;
    QTest::newRow("third part") << "1.0.1.0" << 1010;
    QTest::newRow("no file") << "" << 0;
    QTest::newRow("no version record") << "None VerSion Supprot" << 0;
    QTest::newRow("digits then text") << "2.5beta" << 25;
}

void TestEnsureInstalled::versionNumbers()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    QCOMPARE(versionNumber(text), number);
}

void TestEnsureInstalled::firstStartOutsideInstallFolder()
{
    QVERIFY(QDir().mkpath(m_home->path() + "/Desktop"));
    setFirstStart("1");
    const QString downloaded =
        stage("1_0_0_10", m_home->path() + "/Downloads/my \"games\" $HOME 100%");
    run(downloaded);

    const QString installed = installFolder() + "/corvalin";
    QCOMPARE(readBytes(installed), readBytes(downloaded));
    QVERIFY(QFileInfo(installed).isExecutable());
    QCOMPARE(QDir(installFolder() + "/res").entryList(QDir::Files),
             QStringList({"client.png", "systemset.ini", "uninstall.ico"}));
    // The entries that start the client show picture 273, from a PNG file of the installation.
    const QByteArray icon = Res::loadResource(Res::Kind::DesktopIcon, Res::IDI_MAIN_ICON);
    QVERIFY(icon.startsWith("\x89PNG\r\n\x1a\n"));
    QCOMPARE(readBytes(installFolder() + "/res/client.png"), icon);
    QCOMPARE(entryValue(desktopEntry(), "Icon"), installFolder() + "/res/client.png");
    QCOMPARE(entryValue(clientEntry(), "Icon"), installFolder() + "/res/client.png");
    QCOMPARE(Platform::Profile::readString(settingsFile(), "Setting", "start", ""),
             QString("1001"));
    QCOMPARE(firstStart(), QString("0"));

    checkEntry(desktopEntry(), installed, "1");
    checkEntry(clientEntry(), installed, "1");
    checkEntry(uninstallEntry(), installed, "-u");
    QCOMPARE(entryValue(uninstallEntry(), "Icon"), installFolder() + "/res/uninstall.ico");

    const QString profile = "Software\\tervoxcorval\\corvalin\\" + kEntryName;
    const QString machine = kUninstallList + kEntryName;
    for (const auto& [hive, key] :
         {std::pair{Hive::CurrentUser, profile}, {Hive::LocalMachine, machine}}) {
        QCOMPARE(registryValue(hive, key, "Path"), std::optional<QString>(installed));
        QCOMPARE(registryValue(hive, key, "DisplayName"), std::optional<QString>("Corvalin"));
        QCOMPARE(registryValue(hive, key, "Publisher"), std::optional<QString>("Tervox Games"));
        QCOMPARE(registryValue(hive, key, "UninstallString"),
                 std::optional<QString>(installed + " -u"));
    }
    // The downloaded file itself stays where it was.
    QVERIFY(QFileInfo::exists(downloaded));
}

void TestEnsureInstalled::startOfInstalledExecutable()
{
    QVERIFY(QDir().mkpath(m_home->path() + "/Desktop"));
    run(stage("1_0_0_10", m_home->path() + "/dl"));
    const QString installed = installFolder() + "/corvalin";
    const QByteArray before = readBytes(installed);

    setFirstStart("1");
    QVERIFY(QFile::remove(desktopEntry()));
    QVERIFY(QFile::remove(uninstallEntry()));
    {
        QFile junk(clientEntry());
        QVERIFY(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        junk.write("[Desktop Entry]\nType=Application\nName=x\nExec=/bin/false\n");
    }
    run(installed);

    QCOMPARE(readBytes(installed), before);
    QCOMPARE(firstStart(), QString("1")); // the same version: no copy, no first-start step
    checkEntry(desktopEntry(), installed, "1");
    checkEntry(clientEntry(), installed, "1");
    checkEntry(uninstallEntry(), installed, "-u");
}

void TestEnsureInstalled::iconFileRepaired_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("deleted") << "delete";
    QTest::newRow("stale picture") << "stale";
    QTest::newRow("link to a file of the user's") << "link";
}

// Every start puts the icon back as the executable carries it, without writing through a link.
void TestEnsureInstalled::iconFileRepaired()
{
    QFETCH(QString, damage);
    const QString exe = stage("1_0_1_0", m_home->path() + "/dl");
    run(exe);
    const QString icon = installFolder() + "/res/client.png";
    const QByteArray expected = readBytes(icon);
    QVERIFY(!expected.isEmpty());
    const QString usersFile = m_home->path() + "/picture.png";
    QVERIFY(writeBytes(usersFile, "the user's picture"));

    QVERIFY(QFile::remove(icon));
    if (damage == "stale")
        QVERIFY(writeBytes(icon, "an older picture"));
    else if (damage == "link")
        QVERIFY(QFile::link(usersFile, icon));
    run(exe);

    QCOMPARE(readBytes(icon), expected);
    QVERIFY(!QFileInfo(icon).isSymLink());
    QCOMPARE(readBytes(usersFile), QByteArray("the user's picture"));
}

void TestEnsureInstalled::versionsDecideTheCopy_data()
{
    QTest::addColumn<QString>("installedVariant");
    QTest::addColumn<QString>("runningVariant");
    QTest::addColumn<bool>("copied");

    QTest::newRow("nothing installed yet") << ""
                                           << "1_0_1_0" << true;
    QTest::newRow("1.0.0.10 replaces 1.0.1.0") << "1_0_1_0"
                                               << "1_0_0_10" << true;
    QTest::newRow("1.0.1.0 is older than 1.0.0.10") << "1_0_0_10"
                                                    << "1_0_1_0" << false;
    QTest::newRow("same version") << "1_0_1_0"
                                  << "1_0_1_0" << false;
    QTest::newRow("unversioned never replaces a versioned copy") << "1_0_1_0"
                                                                 << "none" << false;
    QTest::newRow("unversioned copy is always replaced") << "none"
                                                         << "none" << true;
    QTest::newRow("versioned replaces unversioned") << "none"
                                                    << "1_0_1_0" << true;
}

void TestEnsureInstalled::versionsDecideTheCopy()
{
    QFETCH(QString, installedVariant);
    QFETCH(QString, runningVariant);
    QFETCH(bool, copied);

    const QString installed = installFolder() + "/corvalin";
    if (!installedVariant.isEmpty())
        QVERIFY(!stage(installedVariant, installFolder()).isEmpty());
    // A marker byte makes the installed copy tell apart from a fresh copy of the same probe.
    if (QFileInfo::exists(installed)) {
        QFile file(installed);
        QVERIFY(file.open(QIODevice::Append));
        file.write("\0installed-marker", 17);
    }
    const QByteArray before = readBytes(installed);
    setFirstStart("1");

    const QString running = stage(runningVariant, m_home->path() + "/elsewhere");
    run(running);

    QCOMPARE(readBytes(installed), copied ? readBytes(running) : before);
    QCOMPARE(firstStart(), QString(copied ? "0" : "1"));
    // The menu entries are written in every case; with no desktop folder there is no desktop
    // entry, and no desktop folder is made.
    checkEntry(clientEntry(), installed, "1");
    checkEntry(uninstallEntry(), installed, "-u");
    QVERIFY(!QFileInfo::exists(m_home->path() + "/Desktop"));
}

void TestEnsureInstalled::uninstallEntryWrittenOnceProfileFollows()
{
    const QString profile = "Software\\tervoxcorval\\corvalin\\" + kEntryName;
    const QString machine = kUninstallList + kEntryName;
    const QString exe = stage("1_0_1_0", m_home->path() + "/dl");
    run(exe);
    const QString first = installFolder() + "/corvalin";
    QCOMPARE(registryValue(Hive::LocalMachine, machine, "Path"), std::optional<QString>(first));

    // The same user with another data folder: a new install folder.
    const QString otherData = m_home->path() + "/other data";
    qputenv("XDG_DATA_HOME", QFile::encodeName(otherData));
    run(exe);
    const QString second = otherData + "/tervoxcorval/corval/corvalin";
    QCOMPARE(readBytes(second), readBytes(exe));
    QCOMPARE(registryValue(Hive::LocalMachine, machine, "Path"), std::optional<QString>(first));
    QCOMPARE(registryValue(Hive::LocalMachine, machine, "UninstallString"),
             std::optional<QString>(first + " -u"));
    QCOMPARE(registryValue(Hive::CurrentUser, profile, "Path"), std::optional<QString>(second));
    QCOMPARE(registryValue(Hive::CurrentUser, profile, "UninstallString"),
             std::optional<QString>(second + " -u"));
}

void TestEnsureInstalled::machineFolderNotWritable()
{
    QFile blocker(m_home->path() + "/blocker");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("CORVALIN_MACHINE_DIR", QFile::encodeName(blocker.fileName() + "/machine"));

    const QString exe = stage("1_0_1_0", m_home->path() + "/dl");
    run(exe);
    const QString installed = installFolder() + "/corvalin";
    QCOMPARE(readBytes(installed), readBytes(exe));
    QVERIFY(!keyExists(Hive::LocalMachine, kUninstallList + kEntryName));
    QCOMPARE(
        registryValue(Hive::CurrentUser, "Software\\tervoxcorval\\corvalin\\" + kEntryName, "Path"),
        std::optional<QString>(installed));
}

void TestEnsureInstalled::unwritableHomeDoesNotCrash()
{
    const QString exe = stage("1_0_1_0", m_home->path() + "/dl");
    QFile blocker(m_home->path() + "/blocker");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName() + "/share"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker.fileName() + "/config"));
    QVERIFY(QDir().mkpath(m_home->path() + "/Desktop"));

    run(exe);
    // Nothing could be installed, so the desktop entry points at a copy that is not there;
    // the start went through all the same.
    QCOMPARE(readBytes(exe), readBytes(probe("1_0_1_0")));
    checkEntry(desktopEntry(), blocker.fileName() + "/share/tervoxcorval/corval/corvalin", "1");
}

QTEST_GUILESS_MAIN(TestEnsureInstalled)
#include "tst_ensureinstalled.moc"
