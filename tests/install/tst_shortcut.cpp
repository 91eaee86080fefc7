#include "desktopentry.h"
#include "install/shortcut.h"
#include "platform/process.h"
#include "support/processwait.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

class TestShortcut final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void entryStartsExactlyThatFile_data();
    void entryStartsExactlyThatFile();
    void uninstallEntryAndReplacement();
    void refusedOrDefaulted();
    void desktopAndProgramsFolders();
    void removeToTrash();
    void notifyCutsAtLastSeparator_data();
    void notifyCutsAtLastSeparator();

private:
    std::unique_ptr<TestHome> m_home;
};

void TestShortcut::initTestCase()
{
    // A failure in `initTestCase` keeps the test functions from running, so a missing tool gives
    // one clear message instead of a failure in each test that validates an entry.
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        QFAIL("desktop-file-validate is missing (tools/setup-deps.sh installs it)");
}

void TestShortcut::init()
{
    // The old home must be gone before the new one is built, or its cleanup would undo the
    // environment the new one has set.
    m_home.reset();
    m_home = std::make_unique<TestHome>();
    QVERIFY(m_home->isValid());
}

void TestShortcut::entryStartsExactlyThatFile_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QStringList>("expectedArgs");

    QTest::newRow("plain") << "plain"
                           << "1" << QStringList{"1"};
    QTest::newRow("spaces and quotes") << "a b \"c\" 'd'"
                                       << "-u" << QStringList{"-u"};
    // A shell would expand these; the entry must carry them as plain text.
    QTest::newRow("dollar and backquote") << "$HOME `id` $(x)"
                                          << "1" << QStringList{"1"};
    // `%` introduces field codes in an `Exec` line, so each one has to be escaped. `%f` in the
    // folder name must come back as those two characters, not as a file argument.
    QTest::newRow("percent field codes") << "100% %f %U %%"
                                         << "1" << QStringList{"1"};
    // The real name is `back\slash \n \\`. Backslashes are special both in entry strings and
    // inside quoted `Exec` arguments, so escaping at one level only would change it.
    QTest::newRow("backslashes") << "back\\slash \\n \\\\"
                                 << "1" << QStringList{"1"};
    QTest::newRow("shell and wide characters") << "x;y|z&w<v>*?#~ 卸载《Corvalin》"
                                               << "1" << QStringList{"1"};
    // Arguments arrive as one string and are split at spaces; the double space yields two
    // arguments, with no empty one between them.
    QTest::newRow("several arguments") << "args"
                                       << "-a  b" << QStringList{"-a", "b"};
}

void TestShortcut::entryStartsExactlyThatFile()
{
    QFETCH(QString, folderName);
    QFETCH(QString, arguments);
    QFETCH(QStringList, expectedArgs);

    // A target whose folder name holds the characters under test; it records how it was started.
    const QString folder = m_home->path() + u'/' + folderName;
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/game";
    const QString record = m_home->path() + "/record";
    QVERIFY(writeBytes(target, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$RECORD\"\n"));
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QString entries = m_home->path() + "/entries";
    QVERIFY(QDir().mkpath(entries));
    QVERIFY(createShortcut(target, arguments, entries, u"《Corvalin》.desktop"_s, false));
    const QString entry = entries + u"/《Corvalin》.desktop"_s;

    QCOMPARE(validate(entry), QString());
    QVERIFY(QFileInfo(entry).permissions() & QFile::ExeOwner);
    QCOMPARE(entryValue(entry, "Type"), QString("Application"));
    QCOMPARE(entryValue(entry, "Name"), u"《Corvalin》"_s);
    // The target's own icon, a file beside it that need not exist yet.
    QCOMPARE(entryValue(entry, "Icon"), folder + "/res/client.png");

    const std::optional<QStringList> argv = parseExec(entryValue(entry, "Exec"));
    QVERIFY2(argv, qPrintable(entryValue(entry, "Exec")));
    QCOMPARE(argv->value(0), target);
    QCOMPARE(argv->mid(1), expectedArgs);

    // Started once as the entry says, it is exactly that file that runs, with those arguments.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("RECORD", record);
    process.setProcessEnvironment(env);
    process.start(argv->first(), argv->mid(1));
    QVERIFY(hasEnded(process, 30000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(readBytes(record)),
             (QStringList{target} + expectedArgs).join(u'\n') + u'\n');
}

void TestShortcut::uninstallEntryAndReplacement()
{
    const QString entries = m_home->path() + "/menu folder";
    QVERIFY(QDir().mkpath(entries));
    const QString name = u"卸载-《Corvalin》.desktop"_s;
    QVERIFY(writeBytes(entries + u'/' + name,
                       "[Desktop Entry]\nType=Link\nURL=http://old\nName=old\n"));

    const QString target = m_home->path() + "/not yet there/corvalin";
    QVERIFY(createShortcut(target, "-u", entries, name, true));
    const QString entry = entries + u'/' + name;
    QCOMPARE(validate(entry), QString());
    QCOMPARE(entryValue(entry, "Icon"), m_home->path() + "/not yet there/res/uninstall.ico");
    QCOMPARE(entryValue(entry, "Name"), u"卸载-《Corvalin》"_s);
    QCOMPARE(entryValue(entry, "URL"), QString("<no URL>"));
    QCOMPARE(parseExec(entryValue(entry, "Exec")), std::optional<QStringList>({target, "-u"}));
    // Replaced in one step: no temporary file stays beside it.
    QCOMPARE(QDir(entries).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TestShortcut::refusedOrDefaulted()
{
    const QString entries = m_home->path() + "/entries";
    QVERIFY(QDir().mkpath(entries));
    // Three refusals: no folder given, a folder that does not exist and is not created, and a file
    // name that would step out of the folder.
    QVERIFY(!createShortcut("/x/y", "1", QString(), "a.desktop", false));
    QVERIFY(!createShortcut("/x/y", "1", m_home->path() + "/missing", "a.desktop", false));
    QVERIFY(!createShortcut("/x/y", "1", entries, "../a.desktop", false));
    QVERIFY(!QFileInfo::exists(m_home->path() + "/a.desktop"));

    // No target: the running executable.
    QVERIFY(createShortcut(QString(), "1", entries, "self.desktop", false));
    QCOMPARE(parseExec(entryValue(entries + "/self.desktop", "Exec")),
             std::optional<QStringList>({Platform::executablePath(), "1"}));
}

void TestShortcut::desktopAndProgramsFolders()
{
    QCOMPARE(desktopFolder(), std::nullopt); // the fresh home has no desktop folder
    QVERIFY(QDir().mkpath(m_home->path() + "/Schreibtisch"));
    QVERIFY(QDir().mkpath(m_home->configHome()));
    QVERIFY(writeBytes(m_home->configHome() + "/user-dirs.dirs",
                       "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
    QCOMPARE(desktopFolder(), std::optional(m_home->path() + "/Schreibtisch"));

    const Platform::Result<QString> programs = programsFolder();
    QVERIFY(programs.ok());
    QCOMPARE(*programs, m_home->dataHome() + "/applications");
    QVERIFY(QFileInfo(*programs).isDir());

    // A data folder that cannot exist (its parent is a file).
    QVERIFY(writeBytes(m_home->path() + "/file", "x"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path() + "/file/share"));
    QVERIFY(!programsFolder().ok());
}

void TestShortcut::removeToTrash()
{
    // In the desktop trash layout the removed items themselves lie in `files`. The home is fresh,
    // so no earlier item can force a different name.
    const QString trash = m_home->dataHome() + "/Trash/files";
    const QString file = m_home->path() + "/entry.desktop";
    const QString folder = m_home->path() + "/folder";
    QVERIFY(writeBytes(file, "x"));
    QVERIFY(QDir().mkpath(folder + "/sub"));
    QVERIFY(writeBytes(folder + "/sub/inner", "y"));

    QVERIFY(removePath(file));
    QVERIFY(removePathAndNotify(folder));
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(readBytes(trash + "/entry.desktop"), QByteArray("x"));
    // The folder moves as a whole, with its nested content intact.
    QCOMPARE(readBytes(trash + "/folder/sub/inner"), QByteArray("y"));

    // Both paths are gone by now, and removing something missing must report false.
    QVERIFY(!removePath(file));
    QVERIFY(!removePathAndNotify(folder));
    QVERIFY(!removePath(QString()));
}

void TestShortcut::notifyCutsAtLastSeparator_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent");
    QTest::newRow("folder") << "/x/y"
                            << "/x";
    // Only the last separator and what follows it are cut, so `/x/y/` becomes `/x/y`, the folder
    // itself and not its parent.
    QTest::newRow("trailing separator") << "/x/y/"
                                        << "/x/y";
    // With no separator there is nothing to cut, and the text stays as it was.
    QTest::newRow("no separator") << "name"
                                  << "name";
}

void TestShortcut::notifyCutsAtLastSeparator()
{
    QFETCH(QString, path);
    QFETCH(QString, parent);
    // The argument is shortened in place. `QFETCH` made a local copy, so the data row is not
    // altered.
    notifyPathRemoved(path);
    QCOMPARE(path, parent);
}

QTEST_GUILESS_MAIN(TestShortcut)
#include "tst_shortcut.moc"
