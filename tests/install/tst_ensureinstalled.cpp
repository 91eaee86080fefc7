#include "app/uninstallrun.h"
#include "desktopentry.h"
#include "install/installpaths.h"
#include "install/installrecords.h"
#include "platform/profile.h"
#include "res/resources.h"
#include "support/browsersandbox.h"
#include "support/processwait.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

using InstallRecords::UninstallValues;

namespace {

const QString kProbeDir = QStringLiteral(PROBE_DIR);
const QString kEntryName = u"Tervox Games《Corvalin》"_s;

QString probe(const QString& variant)
{
    return kProbeDir + "/corvalin-installprobe-" + variant;
}

UninstallValues valuesAt(const QString& exe)
{
    return {exe, "Corvalin", "Tervox Games", exe + " -u"};
}

// The profile copy of the client's profile (its executable is "corvalin").
std::optional<UninstallValues> profileCopy()
{
    return InstallRecords::profileCopy("corvalin");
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
    void machineFolderNotWritable_data();
    void machineFolderNotWritable();
    void unwritableHomeDoesNotCrash();
    void earlierInstallationKeepsItsState();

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
    // Runs `exe`; `asPlayer`: as an ordinary user (root switches to nobody, who must own the
    // home).
    void run(const QString& exe, bool asPlayer = false);
    void setFirstStart(const QString& value);
    QString firstStart() const;
    // The entry exists, the validator accepts it and it starts `exe` with `argument`.
    void checkEntry(const QString& entry, const QString& exe, const QString& argument);

    std::unique_ptr<TestHome> m_home;
};

void TestEnsureInstalled::init()
{
    // Destroys the previous test's home before the next is built. The assignment alone would
    // construct the new one first and destroy the old one after it.
    m_home.reset();
    m_home = std::make_unique<TestHome>();
    QVERIFY(m_home->isValid());
}

// Returns an empty string when the copy fails; run() then fails, as there is no program to start.
QString TestEnsureInstalled::stage(const QString& variant, const QString& folder,
                                   const QString& name)
{
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    // QFile::copy refuses to overwrite, so an earlier file of that name has to go first. The copy
    // keeps the probe's permissions and so stays executable.
    QFile::remove(path);
    if (!QFile::copy(probe(variant), path))
        return {};
    return path;
}

void TestEnsureInstalled::run(const QString& exe, bool asPlayer)
{
    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    if (asPlayer && ::geteuid() == 0) {
        process.start("setpriv",
                      {QString("--reuid=%1").arg(kPlayerUid), QString("--regid=%1").arg(kPlayerGid),
                       "--clear-groups", "--", exe});
    } else {
        process.start(exe, {});
    }
    QVERIFY2(hasEnded(process, 60000), qPrintable(exe));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestEnsureInstalled::setFirstStart(const QString& value)
{
    // The settings folder does not exist in a new home before the first start.
    QDir().mkpath(QFileInfo(settingsFile()).path());
    QVERIFY(Platform::Profile::writeString(settingsFile(), "Start", "firststart", value));
}

QString TestEnsureInstalled::firstStart() const
{
    // The default differs from both "0" and "1", so a missing value cannot pass for either.
    return Platform::Profile::readString(settingsFile(), "Start", "firststart", "<none>");
}

void TestEnsureInstalled::checkEntry(const QString& entry, const QString& exe,
                                     const QString& argument)
{
    QVERIFY2(QFileInfo::exists(entry), qPrintable(entry));
    QCOMPARE(validate(entry), QString());
    // Compares the parsed arguments, not the raw text: quoting may vary, but a missing or
    // additional argument fails.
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

    QCOMPARE(InstallRecords::uninstallEntry(), std::optional(valuesAt(installed)));
    QCOMPARE(profileCopy(), std::optional(valuesAt(installed)));
    // The downloaded file itself stays where it was.
    QVERIFY(QFileInfo::exists(downloaded));
}

// The first run installs; the second is a start of the installed file itself, after its entries
// were removed or spoiled. It has to restore all three entries without replacing its own
// executable.
void TestEnsureInstalled::startOfInstalledExecutable()
{
    QVERIFY(QDir().mkpath(m_home->path() + "/Desktop"));
    run(stage("1_0_0_10", m_home->path() + "/dl"));
    const QString installed = installFolder() + "/corvalin";
    const QByteArray before = readBytes(installed);

    // Set to "1" again so that a first-start step in the second run would show as "0".
    setFirstStart("1");
    QVERIFY(QFile::remove(desktopEntry()));
    QVERIFY(QFile::remove(uninstallEntry()));
    {
        // A well-formed entry that starts something else: the installer must overwrite it, not
        // merely create what is missing. The block closes the file, and so flushes it, before the
        // probe runs.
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

    // Needed for every kind of damage: "delete" ends here, "stale" writes other bytes under the
    // name, and "link" needs the name free, as QFile::link does not replace a file.
    QVERIFY(QFile::remove(icon));
    if (damage == "stale")
        QVERIFY(writeBytes(icon, "an older picture"));
    else if (damage == "link")
        QVERIFY(QFile::link(usersFile, icon));
    run(exe);

    QCOMPARE(readBytes(icon), expected);
    // Reading follows links, so equal bytes alone would not show that the link was replaced by a
    // file. The last check shows that its target was left alone.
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
    // An empty variant stands for a home without an installed client.
    if (!installedVariant.isEmpty())
        QVERIFY(!stage(installedVariant, installFolder()).isEmpty());
    // A marker byte makes the installed copy tell apart from a fresh copy of the same probe.
    if (QFileInfo::exists(installed)) {
        QFile file(installed);
        QVERIFY(file.open(QIODevice::Append));
        // The length is given because the text begins with a zero byte, at which a plain C string
        // would end: 1 + 16 = 17 bytes.
        file.write("\0installed-marker", 17);
    }
    const QByteArray before = readBytes(installed);
    setFirstStart("1");

    const QString running = stage(runningVariant, m_home->path() + "/elsewhere");
    run(running);

    // A fresh copy has lost the marker; a kept one still carries it, even when both come from the
    // same probe.
    QCOMPARE(readBytes(installed), copied ? readBytes(running) : before);
    // The first-start step goes with the copy: the value turns to "0" only when one was made.
    QCOMPARE(firstStart(), QString(copied ? "0" : "1"));
    // The menu entries are written in every case; with no desktop folder there is no desktop
    // entry, and no desktop folder is made.
    checkEntry(clientEntry(), installed, "1");
    checkEntry(uninstallEntry(), installed, "-u");
    QVERIFY(!QFileInfo::exists(m_home->path() + "/Desktop"));
}

void TestEnsureInstalled::uninstallEntryWrittenOnceProfileFollows()
{
    const QString exe = stage("1_0_1_0", m_home->path() + "/dl");
    run(exe);
    const QString first = installFolder() + "/corvalin";
    QCOMPARE(InstallRecords::uninstallEntry(), std::optional(valuesAt(first)));

    // The same user with another data folder: a new install folder.
    const QString otherData = m_home->path() + "/other data";
    qputenv("XDG_DATA_HOME", QFile::encodeName(otherData));
    run(exe);
    const QString second = otherData + "/tervoxcorval/corval/corvalin";
    QCOMPARE(readBytes(second), readBytes(exe));
    QCOMPARE(InstallRecords::uninstallEntry(), std::optional(valuesAt(first)));
    QCOMPARE(profileCopy(), std::optional(valuesAt(second)));
}

void TestEnsureInstalled::machineFolderNotWritable_data()
{
    QTest::addColumn<bool>("asPlayer");
    // A folder nobody can make, not even an administrator: its parent is a file.
    QTest::newRow("machine folder cannot be made") << false;
    // The machine's configuration as an ordinary user finds it: there, and not theirs to write.
    QTest::newRow("an ordinary user's start") << true;
}

// Without the machine's list the installation goes on, and only the profile copy is written.
void TestEnsureInstalled::machineFolderNotWritable()
{
    QFETCH(bool, asPlayer);
    QString machine = m_home->machineDir();
    if (asPlayer) {
        QVERIFY(QDir().mkpath(machine));
    } else {
        QVERIFY(writeBytes(m_home->path() + "/blocker", "a file"));
        machine = m_home->path() + "/blocker/machine";
        qputenv("CORVALIN_MACHINE_DIR", QFile::encodeName(machine));
    }

    const QString exe = stage("1_0_1_0", m_home->path() + "/dl");
    if (asPlayer && ::geteuid() == 0) {
        if (QProcess::execute("setpriv", {QString("--reuid=%1").arg(kPlayerUid),
                                          QString("--regid=%1").arg(kPlayerGid), "--clear-groups",
                                          "--", "true"}) != 0)
            QSKIP("root cannot become the user nobody here (setpriv failed)");
        // The home is the player's; the machine's folder stays root's.
        const QString player = QString("%1:%2").arg(kPlayerUid).arg(kPlayerGid);
        QCOMPARE(QProcess::execute("chown", {"-R", player, m_home->path()}), 0);
        QCOMPARE(QProcess::execute("chown", {"0:0", machine}), 0);
    } else if (asPlayer) {
        QVERIFY(QFile::setPermissions(machine, QFile::ReadOwner | QFile::ExeOwner));
    }
    run(exe, asPlayer);
    const QString installed = installFolder() + "/corvalin";
    QCOMPARE(readBytes(installed), readBytes(exe));
    QCOMPARE(InstallRecords::uninstallEntry(), std::nullopt);
    QCOMPARE(fileTree(machine), QStringList());
    QCOMPARE(profileCopy(), std::optional(valuesAt(installed)));
    QFile::setPermissions(machine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestEnsureInstalled::unwritableHomeDoesNotCrash()
{
    const QString exe = stage("1_0_1_0", m_home->path() + "/dl");
    QFile blocker(m_home->path() + "/blocker");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName() + "/share"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker.fileName() + "/config"));
    // Real and writable, unlike the data and config folders, so the desktop entry is the one thing
    // that can still be written.
    QVERIFY(QDir().mkpath(m_home->path() + "/Desktop"));

    run(exe);
    // Nothing could be installed, so the desktop entry points at a copy that is not there;
    // the start went through all the same.
    QCOMPARE(readBytes(exe), readBytes(probe("1_0_1_0")));
    checkEntry(desktopEntry(), blocker.fileName() + "/share/tervoxcorval/corval/corvalin", "1");
}

// An installation made by a version that kept its records in a store of its own: its first start
// with this version finds them (in QSettings' files now), writes no second entry, and its
// uninstallation removes what it removed before.
void TestEnsureInstalled::earlierInstallationKeepsItsState()
{
    // As that version left them: the list's entry names an installation in the usual data folder,
    // the profile copy one in "other data" (the player's data folder since).
    const QString fixtures = sourcePath("tests/install/fixtures/earlier-store");
    QVERIFY(placeFixture(fixtures + "/config", m_home->configHome(), m_home->path()));
    QVERIFY(placeFixture(fixtures + "/machine", m_home->machineDir(), m_home->path()));
    const QString otherData = m_home->path() + "/other data";
    qputenv("XDG_DATA_HOME", QFile::encodeName(otherData));
    const UninstallValues first = valuesAt(installFolder() + "/corvalin");
    const QString installed = otherData + "/tervoxcorval/corval/corvalin";
    QCOMPARE(profileCopy(), std::nullopt);

    // Its installed client, started as its menu entry starts it.
    QVERIFY(!stage("1_0_1_0", QFileInfo(installed).path()).isEmpty());
    run(installed);

    QCOMPARE(profileCopy(), std::optional(valuesAt(installed)));
    // The entry is the earlier one: had it not been found, this start would have written one
    // for its own installation.
    QCOMPARE(InstallRecords::uninstallEntry(), std::optional(first));
    // One record of each, in QSettings' files only: the earlier store is gone.
    QCOMPARE(fileTree(m_home->configHome()),
             QStringList({"tervoxcorval", "tervoxcorval/corvalin.ini"}));
    QCOMPARE(fileTree(m_home->machineDir()),
             QStringList({"tervoxcorval", "tervoxcorval/uninstall.ini"}));
    QCOMPARE(QSettings(InstallRecords::uninstallListFile(), QSettings::IniFormat).childGroups(),
             QStringList{kEntryName});
    const QString menuEntry =
        otherData + u"/applications/Tervox Games/Corvalin/《Corvalin》.desktop"_s;
    checkEntry(menuEntry, installed, "1");

    // A second start changes none of it.
    const QMap<QString, QByteArray> records = fingerprint(m_home->configHome());
    const QByteArray list = readBytes(InstallRecords::uninstallListFile());
    run(installed);
    QCOMPARE(fingerprint(m_home->configHome()), records);
    QCOMPARE(readBytes(InstallRecords::uninstallListFile()), list);

    // The uninstall entry's run removes the installation and the user's records; the machine's
    // list keeps its entry.
    runUninstall(installed);
    QVERIFY(!QFileInfo::exists(otherData + "/tervoxcorval"));
    QVERIFY(!QFileInfo::exists(InstallRecords::userFolder()));
    QVERIFY(!QFileInfo::exists(menuEntry));
    QCOMPARE(InstallRecords::uninstallEntry(), std::optional(first));
}

// Creates a core application only, so the test process needs no display.
QTEST_GUILESS_MAIN(TestEnsureInstalled)
#include "tst_ensureinstalled.moc"
