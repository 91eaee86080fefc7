#include "install/earlierrecords.h"
#include "install/installrecords.h"
#include "support/permissionshold.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;
using InstallRecords::UninstallValues;

namespace {

const QString kEntryName = u"Tervox Games《Corvalin》"_s;

UninstallValues valuesAt(const QString& exe)
{
    return {exe, u"Corvalin"_s, u"Tervox Games"_s, exe + u" -u"_s};
}

// The earlier store's fixture folder `part`, copied to `to` in `home`.
bool placeEarlierStore(const QString& part, const QString& to, const QString& home)
{
    return placeFixture(sourcePath(u"tests/install/fixtures/earlier-store/"_s + part), to, home);
}

} // namespace

// The records of an installation in QSettings' files: where they are, what they keep, who may
// write them, what the uninstallation removes, and the move of an earlier version's store.
class TestInstallRecords final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void filesAreThoseOfQSettingsScopes();
    void profileCopyKeepsEveryValue_data();
    void profileCopyKeepsEveryValue();
    void profilePerApplication();
    void uninstallEntryWrittenOnce();
    void machineListNeedsAWritableFolder_data();
    void machineListNeedsAWritableFolder();
    void removeUserRecordsTakesEveryApplication();
    void earlierStoreMoves_data();
    void earlierStoreMoves();

private:
    QString earlierProfile() const
    {
        return m_home.configHome() + u"/tervoxcorval/corvalin/Tervox Games《Corvalin》"_s;
    }
    QString earlierEntry() const
    {
        return m_home.machineDir() +
               u"/Microsoft/Windows/CurrentVersion/Uninstall/Tervox Games《Corvalin》"_s;
    }

    // The client's profile is named after its executable.
    const QString m_app = u"corvalin"_s;
    TestHome m_home;
};

void TestInstallRecords::initTestCase()
{
    QVERIFY(m_home.isValid());
}

void TestInstallRecords::init()
{
    qputenv("CORVALIN_MACHINE_DIR", QFile::encodeName(m_home.machineDir()));
    // Folders an earlier case made read-only can be emptied again.
    for (const QString& folder : {InstallRecords::userFolder(), m_home.machineDir()})
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString& folder : {m_home.configHome(), m_home.machineDir()}) {
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
    }
}

// The files are the ones QSettings' own scopes name (the first QSettings of this process takes
// the user scope's folder from the environment set now).
void TestInstallRecords::filesAreThoseOfQSettingsScopes()
{
    QCOMPARE(InstallRecords::profileFile(u"corvalin"_s),
             QSettings(QSettings::IniFormat, QSettings::UserScope, u"tervoxcorval"_s, u"corvalin"_s)
                 .fileName());
    QCOMPARE(InstallRecords::profileFile(u"corvalin"_s),
             m_home.configHome() + u"/tervoxcorval/corvalin.ini"_s);
    QCOMPARE(InstallRecords::uninstallListFile(),
             m_home.machineDir() + u"/tervoxcorval/uninstall.ini"_s);

    // Without the variable, the machine's list is in the system scope (/etc/xdg on Debian). Only
    // its name is asked here: nothing is written there.
    const QString systemScope =
        QSettings(QSettings::IniFormat, QSettings::SystemScope, u"tervoxcorval"_s, u"uninstall"_s)
            .fileName();
    QVERIFY(systemScope.startsWith(u'/'));
    qunsetenv("CORVALIN_MACHINE_DIR");
    QCOMPARE(InstallRecords::uninstallListFile(), systemScope);
    qputenv("CORVALIN_MACHINE_DIR", "relative/machine");
    QCOMPARE(InstallRecords::uninstallListFile(), systemScope);
}

void TestInstallRecords::profileCopyKeepsEveryValue_data()
{
    QTest::addColumn<QString>("exe");
    QTest::newRow("plain") << u"/home/p/.local/share/tervoxcorval/corval/corvalin"_s;
    QTest::newRow("blanks, quotes, signs of the format")
        << u"/home/p/my \"games\" ; #x = [a], b\\c/corvalin"_s;
    QTest::newRow("not ASCII") << u"/home/玩家/下载/corvalin"_s;
    QTest::newRow("what QSettings marks its own values with") << u"@Variant(x)/@/corvalin"_s;
    QTest::newRow("1000 characters") << u"/"_s + QString(999, u'd');
}

void TestInstallRecords::profileCopyKeepsEveryValue()
{
    QFETCH(QString, exe);
    QCOMPARE(InstallRecords::profileCopy(m_app), std::nullopt);
    QVERIFY(InstallRecords::writeProfileCopy(m_app, valuesAt(exe)));
    QCOMPARE(InstallRecords::profileCopy(m_app), std::optional(valuesAt(exe)));
    // Another program's QSettings reads the same.
    QSettings other(InstallRecords::profileFile(u"corvalin"_s), QSettings::IniFormat);
    QCOMPARE(other.value(kEntryName + u"/Path"_s).toString(), exe);
    QCOMPARE(other.childGroups(), QStringList{kEntryName});
}

// Each executable name has a profile of its own, as it had its key.
void TestInstallRecords::profilePerApplication()
{
    QVERIFY(InstallRecords::writeProfileCopy(m_app, valuesAt(u"/a/corvalin"_s)));
    QCOMPARE(InstallRecords::profileCopy(u"corvalin-1.0"_s), std::nullopt);
    QVERIFY(InstallRecords::writeProfileCopy(u"corvalin-1.0"_s, valuesAt(u"/b/corvalin-1.0.2"_s)));
    QCOMPARE(InstallRecords::profileCopy(m_app)->path, u"/a/corvalin"_s);
    QCOMPARE(fileTree(m_home.configHome()),
             QStringList(
                 {"tervoxcorval", "tervoxcorval/corvalin-1.0.ini", "tervoxcorval/corvalin.ini"}));
}

void TestInstallRecords::uninstallEntryWrittenOnce()
{
    QCOMPARE(InstallRecords::uninstallEntry(), std::nullopt);
    QVERIFY(InstallRecords::createUninstallEntry(valuesAt(u"/first/corvalin"_s)));
    QCOMPARE(InstallRecords::uninstallEntry(), std::optional(valuesAt(u"/first/corvalin"_s)));
    const QByteArray written = readBytes(InstallRecords::uninstallListFile());

    // An existing entry is never updated.
    QVERIFY(!InstallRecords::createUninstallEntry(valuesAt(u"/second/corvalin"_s)));
    QCOMPARE(readBytes(InstallRecords::uninstallListFile()), written);
    // One group of four values, and nothing of the writing left beside the file.
    QSettings list(InstallRecords::uninstallListFile(), QSettings::IniFormat);
    QCOMPARE(list.childGroups(), QStringList{kEntryName});
    list.beginGroup(kEntryName);
    QCOMPARE(list.childKeys(),
             QStringList({"DisplayName", "Path", "Publisher", "UninstallString"}));
    QCOMPARE(fileTree(m_home.machineDir()),
             QStringList({"tervoxcorval", "tervoxcorval/uninstall.ini"}));
}

void TestInstallRecords::machineListNeedsAWritableFolder_data()
{
    QTest::addColumn<QString>("kind");
    // Nobody can make it, not even an administrator: its parent is a file.
    QTest::newRow("parent is a file") << "blocked";
    // The system's own folder, as an ordinary user finds it.
    QTest::newRow("folder of another user") << "read-only";
    QTest::newRow("named in bytes that are not text") << "not text";
}

void TestInstallRecords::machineListNeedsAWritableFolder()
{
    QFETCH(QString, kind);
    std::optional<PermissionsHold> permissionsHold;
    if (kind == "blocked") {
        QVERIFY(writeBytes(m_home.path() + u"/blocker"_s, "a file"));
        qputenv("CORVALIN_MACHINE_DIR", QFile::encodeName(m_home.path() + u"/blocker/machine"_s));
    } else if (kind == "read-only") {
        QVERIFY(QFile::setPermissions(m_home.machineDir(), QFile::ReadOwner | QFile::ExeOwner));
        // Root writes into read-only folders: this thread gives that up meanwhile.
        permissionsHold.emplace();
        if (QDir(m_home.machineDir()).mkdir(u"probe"_s))
            QSKIP("this user writes into read-only folders");
    } else {
        qputenv("CORVALIN_MACHINE_DIR",
                QByteArray(QFile::encodeName(m_home.machineDir()) + "/\xff"));
        QCOMPARE(InstallRecords::uninstallListFile(), QString());
    }

    QVERIFY(!InstallRecords::createUninstallEntry(valuesAt(u"/x/corvalin"_s)));
    QCOMPARE(InstallRecords::uninstallEntry(), std::nullopt);
    // The user's own records are not the machine's: they are written all the same.
    QVERIFY(InstallRecords::writeProfileCopy(m_app, valuesAt(u"/x/corvalin"_s)));
    permissionsHold.reset();
    QCOMPARE(fileTree(m_home.machineDir()), QStringList());
}

void TestInstallRecords::removeUserRecordsTakesEveryApplication()
{
    QVERIFY(InstallRecords::writeProfileCopy(m_app, valuesAt(u"/a/corvalin"_s)));
    QVERIFY(
        writeBytes(m_home.configHome() + u"/tervoxcorval/tervoxcorvaltmpu.ini"_s, "[a]\nb=c\n"));
    QVERIFY(writeBytes(m_home.configHome() + u"/tervoxcorval.ini"_s, "[a]\nb=c\n"));
    QVERIFY(writeBytes(m_home.configHome() + u"/tervoxcorvalother/x.ini"_s, "a neighbour"));
    QVERIFY(writeBytes(m_home.configHome() + u"/autostart/other.desktop"_s, "another program"));
    QVERIFY(InstallRecords::createUninstallEntry(valuesAt(u"/a/corvalin"_s)));

    QVERIFY(InstallRecords::removeUserRecords());
    QCOMPARE(InstallRecords::profileCopy(m_app), std::nullopt);
    QCOMPARE(fileTree(m_home.configHome()),
             QStringList({"autostart", "autostart/other.desktop", "tervoxcorvalother",
                          "tervoxcorvalother/x.ini"}));
    // The machine's list keeps its entry.
    QCOMPARE(InstallRecords::uninstallEntry()->path, u"/a/corvalin"_s);
    QVERIFY(!InstallRecords::removeUserRecords());
}

void TestInstallRecords::earlierStoreMoves_data()
{
    QTest::addColumn<QString>("kind");
    // An installation made by an earlier version, as it left its records.
    QTest::newRow("as an earlier version left it") << "plain";
    // The list holds an entry already (written by this version for another installation).
    QTest::newRow("the list holds an entry") << "listed";
    // An earlier version ran after this one had moved its records: its values are the newer.
    QTest::newRow("the profile holds this version's values") << "profiled";
    // The profile cannot be written (its folder is read-only): the earlier profile stays for the
    // next start.
    QTest::newRow("the profile cannot be written") << "profile blocked";
    // The list cannot be written (an ordinary user's start): the earlier entry stays.
    QTest::newRow("the list cannot be written") << "list blocked";
}

void TestInstallRecords::earlierStoreMoves()
{
    QFETCH(QString, kind);
    const QString home = m_home.path();
    QVERIFY(placeEarlierStore(u"config"_s, m_home.configHome(), home));
    QVERIFY(placeEarlierStore(u"machine"_s, m_home.machineDir(), home));
    // Remains of an earlier key creation cut short, which the earlier store never read.
    QVERIFY(QDir().mkpath(QDir::cleanPath(earlierProfile() + u"/../.new-0123abcd"_s)));
    const UninstallValues first = valuesAt(home + u"/.local/share/tervoxcorval/corval/corvalin"_s);
    const UninstallValues second = valuesAt(home + u"/other data/tervoxcorval/corval/corvalin"_s);
    const UninstallValues other = valuesAt(u"/elsewhere/corvalin"_s);

    std::optional<PermissionsHold> permissionsHold;
    if (kind == "listed") {
        QVERIFY(InstallRecords::createUninstallEntry(other));
    } else if (kind == "profiled") {
        QVERIFY(InstallRecords::writeProfileCopy(m_app, other));
    } else if (kind.endsWith(" blocked")) {
        const QString folder =
            kind == "profile blocked" ? InstallRecords::userFolder() : m_home.machineDir();
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // Root writes into read-only folders: this thread gives that up meanwhile.
        permissionsHold.emplace();
        if (QDir(folder).mkdir(u"probe"_s))
            QSKIP("this user writes into read-only folders");
    }

    moveEarlierRecords();
    permissionsHold.reset();

    const bool profileMoves = kind != "profile blocked";
    const bool entryMoves = kind != "list blocked";
    if (profileMoves) {
        QCOMPARE(InstallRecords::profileCopy(m_app), std::optional(second));
        QCOMPARE(fileTree(m_home.configHome()),
                 QStringList({"tervoxcorval", "tervoxcorval/corvalin.ini"}));
    } else {
        QVERIFY(QFileInfo::exists(earlierProfile() + u"/.values"_s));
    }
    if (entryMoves) {
        QCOMPARE(InstallRecords::uninstallEntry(), std::optional(kind == "listed" ? other : first));
        QCOMPARE(fileTree(m_home.machineDir()),
                 QStringList({"tervoxcorval", "tervoxcorval/uninstall.ini"}));
    } else {
        QCOMPARE(InstallRecords::uninstallEntry(), std::nullopt);
        QVERIFY(QFileInfo::exists(earlierEntry() + u"/.values"_s));
    }

    // Once: a second move changes nothing.
    const QMap<QString, QByteArray> config = fingerprint(m_home.configHome());
    const QMap<QString, QByteArray> machine = fingerprint(m_home.machineDir());
    if (kind.endsWith(" blocked"))
        permissionsHold.emplace();
    moveEarlierRecords();
    permissionsHold.reset();
    QCOMPARE(fingerprint(m_home.configHome()), config);
    QCOMPARE(fingerprint(m_home.machineDir()), machine);
}

QTEST_GUILESS_MAIN(TestInstallRecords)
#include "tst_installrecords.moc"
