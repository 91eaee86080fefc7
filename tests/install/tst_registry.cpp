/*
 * Exercises a registry-style key store kept as ordinary folders, where `Software` in the user hive
 * stands for the config folder of a temporary home. Each test starts from a fresh home built by
 * `init()`, creates or opens keys by path, then checks the result through returned `Key` objects
 * and, where leftovers matter, by listing the folders directly. Refusals are reported through
 * invalid keys or false results, so the tests check both that signal and that nothing appeared on
 * disk. Functions ending in `_data` feed rows to the test of the same name, and `init()` runs
 * again before each row.
 */
#include "platform/registry.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Platform::Registry;

class TestRegistry final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void createReportsDispositionAndKeepsValues();
    void namesMatchRegardlessOfCase();
    void deleteTreeTakesEverythingBelow();
    void pathsThatLeaveTheStoreAreRefused_data();
    void pathsThatLeaveTheStoreAreRefused();
    void machineHiveNeedsAWritableFolder();
    void readOnlyKeyRefusesWrites();
    void createWithValuesAppearsComplete();
    void createWithValuesRefusesBadNames_data();
    void createWithValuesRefusesBadNames();

private:
    std::unique_ptr<TestHome> m_home;
};

void TestRegistry::init()
{
    // Assigning directly would build the new home while the old one still exists, and the old
    // destructor would then put back its saved environment over the new settings.
    m_home.reset(); // restores the environment before the next home replaces it
    m_home = std::make_unique<TestHome>();
    QVERIFY(m_home->isValid());
}

void TestRegistry::createReportsDispositionAndKeepsValues()
{
    // Starts at the opposite of the expected result, so the comparison passes only if `createKey`
    // really writes through the pointer.
    Disposition disposition = Disposition::OpenedExisting;
    const Key key = createKey(Hive::CurrentUser, "Software\\tervoxcorval\\app\\Sec", &disposition);
    QVERIFY(key.isValid());
    QCOMPARE(disposition, Disposition::CreatedNew);
    // The `Software` component adds no folder of its own: `Software\tervoxcorval\app\Sec` lies
    // under `tervoxcorval` directly in the config folder.
    QVERIFY(key.folder().startsWith(m_home->configHome() + "/tervoxcorval/"));
    // Spaces, double quotes and non-ASCII text must survive being written out and read back
    // through a second `Key`.
    QVERIFY(key.setValue("Path", "/a b/c \"q\" 卸载"));
    QVERIFY(key.setValue("Other", ""));

    // Forward slashes separate components just as backslashes do, so this names the key created
    // above. `disposition` still holds `CreatedNew` here and has to change.
    const Key again = createKey(Hive::CurrentUser, "Software/tervoxcorval/app/Sec", &disposition);
    QCOMPARE(disposition, Disposition::OpenedExisting);
    QCOMPARE(again.value("Path"), std::optional<QString>("/a b/c \"q\" 卸载"));
    QCOMPARE(again.value("Other"), std::optional<QString>(""));
    // A name never written gives `nullopt`, which keeps a missing value distinct from a stored
    // one.
    QCOMPARE(again.value("Missing"), std::nullopt);

    // A subkey created below an opened key.
    const Key parent = Key::open(Hive::CurrentUser, "Software\\tervoxcorval", Access::Write);
    QVERIFY(parent.isValid());
    parent.create("app\\Sec", &disposition);
    QCOMPARE(disposition, Disposition::OpenedExisting);
    // `create` takes a path relative to the key. `app` already exists, and the disposition
    // describes the last component, `New`.
    parent.create("app\\New", &disposition);
    QCOMPARE(disposition, Disposition::CreatedNew);
    // `open` never creates: a missing key gives an invalid `Key`.
    QVERIFY(!Key::open(Hive::CurrentUser, "Software\\nothere", Access::Read).isValid());
}

void TestRegistry::namesMatchRegardlessOfCase()
{
    const Key key = createKey(Hive::CurrentUser, "Software\\Maker\\Game");
    QVERIFY(key.setValue("DisplayName", "one"));
    // The second spelling overwrites the first value instead of adding another, so a lookup in a
    // third spelling finds "two".
    QVERIFY(key.setValue("DISPLAYNAME", "two"));
    const Key other = Key::open(Hive::CurrentUser, "SOFTWARE\\maker\\GAME", Access::Read);
    QVERIFY(other.isValid());
    QCOMPARE(other.value("displayname"), std::optional<QString>("two"));
    // File names may be case-sensitive, so a differently spelled path must be resolved to the
    // existing `Maker/Game` folder, not to a second one beside it.
    QCOMPARE(other.folder(), key.folder());
}

void TestRegistry::deleteTreeTakesEverythingBelow()
{
    createKey(Hive::CurrentUser, "Software\\tervoxcorval\\a\\b").setValue("x", "1");
    createKey(Hive::CurrentUser, "Software\\tervoxcorval\\c").setValue("y", "2");
    // A sibling outside the deleted tree shows that deletion stops at the named key.
    createKey(Hive::CurrentUser, "Software\\neighbour").setValue("z", "3");

    QVERIFY(deleteTree(Hive::CurrentUser, "Software\\TervoxCorval"));
    QVERIFY(!keyExists(Hive::CurrentUser, "Software\\tervoxcorval"));
    QVERIFY(!keyExists(Hive::CurrentUser, "Software\\tervoxcorval\\a\\b"));
    QCOMPARE(Key::open(Hive::CurrentUser, "Software\\neighbour", Access::Read).value("z"),
             std::optional<QString>("3"));
    // Nothing is left over beside the neighbour, not even the renamed remains.
    QCOMPARE(QDir(m_home->configHome())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"neighbour"});

    // Deleting a key that is already gone reports false, so a caller can tell that nothing was
    // removed.
    QVERIFY(!deleteTree(Hive::CurrentUser, "Software\\tervoxcorval"));
    // `Software` itself is the whole config folder. Accepting it would wipe the settings of other
    // programs too, so the root is refused.
    QVERIFY(!deleteTree(Hive::CurrentUser, "Software"));
    QVERIFY(QDir(m_home->configHome()).exists());
}

void TestRegistry::pathsThatLeaveTheStoreAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("parent step") << "Software\\..\\..\\escape";
    // With `Software` mapped to the config folder, `x/../..` would climb to that folder's parent
    // and `escape` would land outside the store.
    QTest::newRow("parent step with slashes") << "Software/x/../../escape";
    // `.values` is reserved for the store's own file inside a key's folder, so a key of that name
    // would collide with it.
    QTest::newRow("store's own file name") << "Software\\x\\.values";
    QTest::newRow("outside Software") << "System\\escape";
    QTest::newRow("empty") << "";
}

void TestRegistry::pathsThatLeaveTheStoreAreRefused()
{
    QFETCH(QString, path);
    QVERIFY(!createKey(Hive::CurrentUser, path).isValid());
    QVERIFY(!deleteTree(Hive::CurrentUser, path));
    // The parent key is valid here, so the refusal must come from checking the relative path, not
    // only full paths given to `createKey`.
    QVERIFY(!createKey(Hive::CurrentUser, "Software\\ok").create("..\\..\\escape").isValid());
    // An invalid key alone would not reveal a folder made before the refusal, so likely landing
    // places are checked too.
    QVERIFY(!QFileInfo::exists(m_home->path() + "/escape"));
    QVERIFY(!QFileInfo::exists(m_home->configHome() + "/escape"));
}

void TestRegistry::machineHiveNeedsAWritableFolder()
{
    const QString list = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

    // The list of installed programs is there as on any system, once the folder can hold it.
    Key uninstall = Key::open(Hive::LocalMachine, list, Access::Write);
    QVERIFY(uninstall.isValid());
    QVERIFY(uninstall.folder().startsWith(m_home->machineDir() + "/"));
    Disposition disposition = Disposition::OpenedExisting;
    QVERIFY(uninstall.create("Game", &disposition).setValue("Path", "/x"));
    QCOMPARE(disposition, Disposition::CreatedNew);
    // Only the uninstall list is expected to be present; another machine key still has to be
    // created before it opens.
    QVERIFY(!Key::open(Hive::LocalMachine, "SOFTWARE\\Other", Access::Write).isValid());

    // A machine folder nobody can create (not even an administrator: its parent is a file).
    const QString blocker = m_home->path() + "/blocker";
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Changed after earlier calls have used the machine hive, so the folder must be looked up
    // again on each call; a remembered one would let the next `open` succeed.
    qputenv("CORVALIN_MACHINE_DIR", QFile::encodeName(blocker + "/machine"));
    QVERIFY(!Key::open(Hive::LocalMachine, list, Access::Write).isValid());
    QVERIFY(!createKey(Hive::LocalMachine, list + "\\Game").isValid());
}

void TestRegistry::readOnlyKeyRefusesWrites()
{
    createKey(Hive::CurrentUser, "Software\\k").setValue("v", "1");
    const Key key = Key::open(Hive::CurrentUser, "Software\\k", Access::Read);
    QVERIFY(key.isValid());
    // The access mode is fixed when the key is opened: writing values and creating subkeys both
    // fail, and the stored "1" stays readable.
    QVERIFY(!key.setValue("v", "2"));
    QVERIFY(!key.create("sub").isValid());
    QCOMPARE(key.value("v"), std::optional<QString>("1"));
}

void TestRegistry::createWithValuesAppearsComplete()
{
    const Key list = createKey(Hive::CurrentUser, "Software\\list");
    QVERIFY(list.isValid());
    // What a crash in the middle of an earlier creation leaves: a half-built key out of sight.
    QVERIFY(QDir().mkdir(list.folder() + "/.new-stale"));
    // The folder exists on disk, yet its name is not accepted as a key, so half-built keys stay
    // invisible to callers.
    QVERIFY(!Key::open(Hive::CurrentUser, "Software\\list\\.new-stale", Access::Read).isValid());

    Disposition disposition = Disposition::OpenedExisting;
    // `Path` and `path` are the same value name, given twice in one list to test how duplicates
    // are settled.
    const Key entry = list.createWithValues(
        "Game《x》", {{"Path", "/a b/c"}, {"DisplayName", "G"}, {"path", "/d"}}, &disposition);
    QVERIFY(entry.isValid());
    QCOMPARE(disposition, Disposition::CreatedNew);
    const Key read = Key::open(Hive::CurrentUser, "Software\\list\\game《X》", Access::Read);
    QVERIFY(read.isValid());
    // Value names match regardless of case here too: the later spelling's data wins.
    QCOMPARE(read.value("PATH"), std::optional<QString>("/d"));
    QCOMPARE(read.value("DisplayName"), std::optional<QString>("G"));
    // Nothing of the building is left beside the key, only the older remains.
    QCOMPARE(QDir(list.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{".new-stale", "Game《x》"}));

    // An existing key, in any spelling, is opened and keeps its values.
    const Key again =
        list.createWithValues("GAME《X》", {{"Path", "/other"}, {"Extra", "1"}}, &disposition);
    QCOMPARE(disposition, Disposition::OpenedExisting);
    QCOMPARE(again.folder(), entry.folder());
    // The second list is ignored as a whole: `Path` is not replaced by "/other", and `Extra` is
    // not merged in.
    QCOMPARE(read.value("Path"), std::optional<QString>("/d"));
    QCOMPARE(read.value("Extra"), std::nullopt);
}

void TestRegistry::createWithValuesRefusesBadNames_data()
{
    QTest::addColumn<QString>("name");
    // Unlike `create`, which accepts `app\New`, `createWithValues` takes a single component, so
    // either separator is refused.
    QTest::newRow("nested") << "a\\b";
    QTest::newRow("nested with slash") << "a/b";
    QTest::newRow("parent step") << "..";
    QTest::newRow("store's own name") << ".values";
    QTest::newRow("empty") << "";
}

void TestRegistry::createWithValuesRefusesBadNames()
{
    QFETCH(QString, name);
    const Key list = createKey(Hive::CurrentUser, "Software\\list");
    QVERIFY(!list.createWithValues(name, {{"v", "1"}}).isValid());
    // Hidden entries are listed too, so an abandoned build folder would show up. A key without
    // values leaves its folder empty.
    QCOMPARE(QDir(list.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    // A key opened for reading creates nothing either.
    QVERIFY(!Key::open(Hive::CurrentUser, "Software\\list", Access::Read)
                 .createWithValues("ok", {{"v", "1"}})
                 .isValid());
    QVERIFY(!keyExists(Hive::CurrentUser, "Software\\list\\ok"));
}

// Runs with a core application object only, so no display is needed. The `.moc` include follows
// because the `Q_OBJECT` class is defined in this source file.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
