/*
 * Switches the client's desktop autostart entry on and off inside a temporary home and checks the
 * files that result. init() builds a fresh home for a data row and sets the running and installed
 * paths; the test then puts something at the entry's place, or leaves it empty, and calls
 * isEnabled, enable and disable with the running path. Results are checked by exact file text, by
 * running the entry's command, or by fingerprints of the whole home before and after. cleanup()
 * makes folders writable again, since a row may have locked them.
 */
#include "desktopentry.h"
#include "install/autostart.h"
#include "install/installpaths.h"
#include "install/shortcut.h"
#include "support/permissionshold.h"
#include "support/processwait.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;
using Autostart::Failure;
using Expected = std::optional<Failure>; // nothing: the call succeeds

// Lets the optional travel through QTest's data columns, which store their values in QVariant. It
// has to stand at global scope, ahead of the first addColumn<Expected>.
Q_DECLARE_METATYPE(Expected)

namespace {

// Folds an outcome into one comparable value: success becomes the empty optional, a failure keeps
// only its kind. The tables can then state both in a single column.
Expected failureOf(const Autostart::Outcome& outcome)
{
    return outcome ? Expected() : Expected(outcome.error().kind);
}

} // namespace

class TestAutostart final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void entryStartsTheInstalledClient_data();
    void entryStartsTheInstalledClient();
    void entriesOfOthersStay_data();
    void entriesOfOthersStay();
    void entriesOfOursAreReplacedAndRemoved_data();
    void entriesOfOursAreReplacedAndRemoved();
    void failuresAreValues_data();
    void failuresAreValues();

private:
    // Built from m_home at each call, so it is usable only after init(). It does not follow a
    // later change of XDG_CONFIG_HOME made by a test.
    QString autostartFolder() const { return m_home->configHome() + "/autostart"; }
    QString entry() const { return autostartFolder() + u"/《Corvalin》.desktop"_s; }
    // The installed client: a script that records how it was started in $RECORD.
    bool writeInstalledClient();
    // The lines the installation writes into the client's menu entry.
    QByteArray menuEntryText();

    std::unique_ptr<TestHome> m_home;
    // Only passed as a path: no test here writes a file there, while m_installed is the one that
    // gets a real script.
    QString m_running;
    QString m_installed;
};

// A failure here stops the whole run before any row, so a machine without the validator gives one
// clear message instead of many failed comparisons.
void TestAutostart::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        QFAIL("desktop-file-validate is missing (tools/setup-deps.sh installs it)");
}

void TestAutostart::init()
{
    // The old home is destroyed first; plain assignment would build the new one while the old
    // still existed and run the old destructor last.
    m_home.reset();
    m_home = std::make_unique<TestHome>();
    QVERIFY(m_home->isValid());
    // A client started from the download folder; the entry is for its installed copy.
    m_running = m_home->path() + "/Downloads/corvalin";
    m_installed = m_home->dataHome() + "/tervoxcorval/corval/corvalin";
}

void TestAutostart::cleanup()
{
    // Folders a row made read-only, so the temporary home can go.
    for (const QString& folder : {m_home->configHome(), autostartFolder()}) {
        // setPermissions follows links, so a linked folder is passed over to leave its target's
        // mode alone. The isDir() test also passes over the row where autostart is a plain file.
        if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

bool TestAutostart::writeInstalledClient()
{
    // printf repeats its format for each argument, so the script writes its own path and then
    // every argument on a line of its own. The owner's execute bit is needed because the test
    // starts the file directly.
    return QDir().mkpath(QFileInfo(m_installed).path()) &&
           writeBytes(m_installed, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$RECORD\"\n") &&
           QFile::setPermissions(m_installed,
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Has createShortcut write a menu entry into a separate folder, so the expected text comes from
// the same code as the real menu entry. The result is empty when a step fails, and callers check
// that before comparing.
QByteArray TestAutostart::menuEntryText()
{
    const QString menu = m_home->path() + "/menu";
    if (!QDir().mkpath(menu) ||
        !createShortcut(m_installed, "1", menu, u"《Corvalin》.desktop"_s, false))
        return {};
    return readBytes(menu + u"/《Corvalin》.desktop"_s);
}

void TestAutostart::entryStartsTheInstalledClient_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::newRow("plain") << "plain";
    // The quotes and spaces belong to the folder's name: the command must still parse into one
    // path and one argument.
    QTest::newRow("spaces and quotes") << "a b \"c\" 'd'";
    QTest::newRow("dollar and backquote") << "$HOME `id` $(x)";
    // A percent sign starts a field code in an Exec line, so a literal one has to be doubled
    // there; the %% in this name must come back as two signs, not one.
    QTest::newRow("percent field codes") << "100% %f %U %%";
    QTest::newRow("backslashes") << "back\\slash \\n \\\\ \\s";
    QTest::newRow("shell and wide characters") << "x;y|z&w<v>*?#~ 卸载《Corvalin》";
}

// Follows one entry through its life: absent, enabled, validated, parsed, run, enabled again,
// disabled twice. The odd folder name sits in both the data and the configuration path, so it
// passes through the Exec line, the icon path and the entry's own location.
void TestAutostart::entryStartsTheInstalledClient()
{
    QFETCH(QString, folderName);
    // Data and configuration folders whose paths hold the characters under test; the
    // configuration folder has no autostart folder yet.
    const QString base = m_home->path() + u'/' + folderName;
    // From here on the paths under m_home no longer apply: m_installed is set anew below, and the
    // local `entry` hides the member function of that name.
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + "/share"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + "/config"));
    QVERIFY(QDir().mkpath(base + "/config"));
    m_installed = base + "/share/tervoxcorval/corval/corvalin";
    // Given the path in the download folder, the lookup must answer with the copy below the data
    // folder; the later steps rely on the script being written at that place.
    QCOMPARE(installedExecutable(m_running), m_installed);
    QVERIFY(writeInstalledClient());
    const QString entry = base + u"/config/autostart/《Corvalin》.desktop"_s;
    QCOMPARE(Autostart::entryPath(), entry);
    QVERIFY(!Autostart::isEnabled(m_running));

    QVERIFY(Autostart::enable(m_running).ok());
    QVERIFY(Autostart::isEnabled(m_running));
    QCOMPARE(validate(entry), QString());
    QCOMPARE(entryValue(entry, "Type"), QString("Application"));
    QCOMPARE(entryValue(entry, "Name"), u"《Corvalin》"_s);
    QCOMPARE(entryValue(entry, "Icon"), base + "/share/tervoxcorval/corval/res/client.png");
    // The menu entry's lines, and the mark of ours.
    const QByteArray menuText = menuEntryText();
    QVERIFY(!menuText.isEmpty());
    // Compared byte for byte, so an extra, missing or reordered line fails, and the mark has to be
    // the last line.
    QCOMPARE(readBytes(entry), menuText + "X-Corvalin-Autostart=true\n");

    // Started as the desktop starts it, it is exactly the installed client that runs.
    const std::optional<QStringList> argv = parseExec(entryValue(entry, "Exec"));
    // Stops here if the command does not parse, because the next line dereferences the optional.
    QVERIFY2(argv, qPrintable(entryValue(entry, "Exec")));
    QCOMPARE(*argv, QStringList({m_installed, "1"}));
    const QString record = m_home->path() + "/record";
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("RECORD", record);
    process.setProcessEnvironment(env);
    // Program and arguments are passed as a list with no shell between, so dollar signs or
    // semicolons in the path are not interpreted on the way.
    process.start(argv->first(), argv->mid(1));
    QVERIFY(hasEnded(process, 30000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(readBytes(record)), m_installed + "\n1\n");

    // Written again in one step: nothing else is left in the folder.
    QVERIFY(Autostart::enable(m_running).ok());
    // Hidden and System bring dot files and dangling links into the listing, so a leftover
    // temporary file would be seen.
    QCOMPARE(QDir(base + "/config/autostart")
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{u"《Corvalin》.desktop"_s});

    QVERIFY(Autostart::disable(m_running).ok());
    QVERIFY(!QFileInfo::exists(entry));
    QVERIFY(!Autostart::isEnabled(m_running));
    // Switching off when nothing is there counts as success.
    QVERIFY(Autostart::disable(m_running).ok());
}

void TestAutostart::entriesOfOthersStay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("another program's entry") << "other program";
    // The player's own line for the client: other arguments, no mark of ours.
    QTest::newRow("the player's own command") << "own command";
    QTest::newRow("a link to another program's entry") << "link";
    QTest::newRow("a folder of that name") << "folder";
}

// Whatever occupies the name, enable must refuse with ForeignEntry and disable must succeed, both
// without changing a file.
void TestAutostart::entriesOfOthersStay()
{
    QFETCH(QString, kind);
    QVERIFY(writeInstalledClient());
    QVERIFY(QDir().mkpath(autostartFolder()));
    const QByteArray other = "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other "
                             "%U\nX-Other-Autostart=true\n";
    if (kind == "other program") {
        QVERIFY(writeBytes(entry(), other));
    } else if (kind == "own command") {
        // The command runs the installed client itself, so a matching executable path alone must
        // not make an entry count as ours.
        QVERIFY(writeBytes(entry(), "[Desktop Entry]\nType=Application\nName=Mine\nExec=\"" +
                                        m_installed.toUtf8() + "\" --my-option\n"));
    } else if (kind == "link") {
        QVERIFY(writeBytes(m_home->path() + "/dotfiles/other.desktop", other));
        QVERIFY(QFile::link(m_home->path() + "/dotfiles/other.desktop", entry()));
    } else {
        QVERIFY(QDir().mkpath(entry()));
    }
    // Taken after the setup and over the whole home, so it covers the link's target as well as the
    // entry's folder.
    const QMap<QString, QByteArray> before = fingerprint(m_home->path());

    QVERIFY(!Autostart::isEnabled(m_running));
    QCOMPARE(failureOf(Autostart::enable(m_running)), Expected(Failure::ForeignEntry));
    QCOMPARE(fingerprint(m_home->path()), before);
    // Switching off leaves it: none of ours is there.
    QVERIFY(Autostart::disable(m_running).ok());
    QCOMPARE(fingerprint(m_home->path()), before);
}

// The second column is what isEnabled must report before the test changes anything: an entry can
// be ours, and so removable, and still not be switched on.
void TestAutostart::entriesOfOursAreReplacedAndRemoved_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("enabled");
    // A desktop's "start with the session" setting copies the menu entry here.
    QTest::newRow("copy of the menu entry") << "menu copy" << true;
    QTest::newRow("ours for an earlier installation") << "earlier" << false;
    // By the desktop entry standard, Hidden=true makes the desktop treat the entry as if it were
    // deleted.
    QTest::newRow("ours, switched off by the desktop") << "hidden" << false;
    QTest::newRow("ours, switched off by GNOME") << "gnome off" << false;
    // A dotfile manager keeps the entry elsewhere and links it here.
    QTest::newRow("link to ours") << "link" << true;
    QTest::newRow("dangling link") << "dangling" << false;
}

// Each kind is placed twice, once to be switched off and once to be switched on over, so both
// operations start from the same state.
void TestAutostart::entriesOfOursAreReplacedAndRemoved()
{
    QFETCH(QString, kind);
    QFETCH(bool, enabled);
    QVERIFY(writeInstalledClient());
    QVERIFY(QDir().mkpath(autostartFolder()));
    const QByteArray menuText = menuEntryText();
    QVERIFY(!menuText.isEmpty());
    const QByteArray ours = menuText + "X-Corvalin-Autostart=true\n";
    const QString linked = m_home->path() + "/dotfiles/corvalin.desktop";
    // A failed QVERIFY in this lambda returns from the lambda only, which is why the test checks
    // currentTestFailed() after each call.
    const auto place = [&] {
        if (kind == "menu copy") {
            QVERIFY(writeBytes(entry(), menuText));
        } else if (kind == "earlier") {
            // The executable differs from m_installed in folder and file name; the mark is what
            // the entry shares with ours.
            QVERIFY(writeBytes(entry(), "[Desktop Entry]\nType=Application\nName=x\nExec=\"/home/"
                                        "old/.local/share/tervoxcorval/corval/corvalin-1.0\" "
                                        "\"1\"\nX-Corvalin-Autostart=true\n"));
        } else if (kind == "hidden") {
            // Appended to text that would otherwise count as enabled, so this one line decides the
            // result.
            QVERIFY(writeBytes(entry(), ours + "Hidden=true\n"));
        } else if (kind == "gnome off") {
            QVERIFY(writeBytes(entry(), ours + "X-GNOME-Autostart-enabled=false\n"));
        } else if (kind == "link") {
            QVERIFY(writeBytes(linked, ours));
            QVERIFY(QFile::link(linked, entry()));
        } else {
            QVERIFY(QFile::link(m_home->path() + "/gone/corvalin.desktop", entry()));
        }
    };

    place();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Autostart::isEnabled(m_running), enabled);
    QVERIFY(Autostart::disable(m_running).ok());
    // exists() follows links and is false for a dangling one too, so the link itself needs the
    // separate check below.
    QVERIFY(!QFileInfo::exists(entry()));
    // A link goes as itself; one that leads nowhere is nobody's we know, and stays.
    QCOMPARE(QFileInfo(entry()).isSymLink(), kind == "dangling");
    QVERIFY(!Autostart::isEnabled(m_running));
    // Removing the entry must not reach through the link and delete or change the file it leads
    // to.
    if (kind == "link")
        QCOMPARE(readBytes(linked), ours);
    // Clears the dangling link that disable left, because QFile::link will not replace an existing
    // name. For the other kinds nothing is there and the result does not matter.
    QFile::remove(entry());

    // Switched on over it: our entry in its place, as a file of its own.
    place();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(Autostart::enable(m_running).ok());
    QVERIFY(Autostart::isEnabled(m_running));
    QVERIFY(!QFileInfo(entry()).isSymLink());
    // Equal to the full text of a new entry, so the switched-off kinds have lost their extra line
    // and the earlier one its old path.
    QCOMPARE(readBytes(entry()), ours);
    QCOMPARE(validate(entry()), QString());
    if (kind == "link")
        QCOMPARE(readBytes(linked), ours);
    // Nothing may be created at the place the dangling link pointed to.
    if (kind == "dangling")
        QVERIFY(!QFileInfo::exists(m_home->path() + "/gone"));
}

// An empty Expected() means the call succeeds. Disabling often does, even where enabling fails,
// because there is no entry of ours to remove.
void TestAutostart::failuresAreValues_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Expected>("enableResult");
    QTest::addColumn<Expected>("disableResult");
    QTest::newRow("no installed client")
        << "not installed" << Expected(Failure::NotInstalled) << Expected();
    QTest::newRow("read-only configuration folder")
        << "read-only config" << Expected(Failure::NotWritten) << Expected();
    // Ours stays where it cannot be removed.
    QTest::newRow("read-only autostart folder")
        << "read-only autostart" << Expected(Failure::NotWritten) << Expected(Failure::NotWritten);
    QTest::newRow("autostart is a file") << "file" << Expected(Failure::NotWritten) << Expected();
    // Paths the system gives in bytes that are not UTF-8 text name no folder of ours.
    QTest::newRow("configuration folder not in UTF-8")
        << "config bytes" << Expected(Failure::NoConfigFolder) << Expected(Failure::NoConfigFolder);
    QTest::newRow("data folder not in UTF-8")
        << "data bytes" << Expected(Failure::NotInstalled) << Expected();
}

// Sets up one obstacle, then requires that both calls report it as a value and that neither
// changes the files or the enabled state.
void TestAutostart::failuresAreValues()
{
    QFETCH(QString, kind);
    QFETCH(Expected, enableResult);
    QFETCH(Expected, disableResult);
    if (kind != "not installed")
        QVERIFY(writeInstalledClient());
    // Root writes into read-only folders: this thread gives that up for the row.
    std::optional<PermissionsHold> permissionsHold;
    QString readOnly;
    if (kind == "read-only config") {
        readOnly = m_home->configHome();
    } else if (kind == "read-only autostart") {
        // The entry must be written while the folder still accepts it; enabling again later has to
        // fail with NotWritten although it is already on.
        QVERIFY(Autostart::enable(m_running).ok());
        readOnly = autostartFolder();
    } else if (kind == "file") {
        QVERIFY(writeBytes(autostartFolder(), "not a folder"));
    } else if (kind == "config bytes") {
        // The bytes ff and fe never occur in UTF-8, so this path cannot be turned into text and
        // back.
        qputenv("XDG_CONFIG_HOME", QByteArray(QFile::encodeName(m_home->path()) + "/conf\xff\xfe"));
    } else if (kind == "data bytes") {
        qputenv("XDG_DATA_HOME", QByteArray(QFile::encodeName(m_home->path()) + "/data\xff\xfe"));
    }
    if (!readOnly.isEmpty()) {
        // Read and execute without write: the folder can still be listed and entered, but nothing
        // in it can be created, replaced or removed.
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
        // Held in an optional so that only the read-only rows use it; it is destroyed when the
        // function returns, early or not, and so before cleanup() runs.
        permissionsHold.emplace();
        // Tries the restriction out: if a folder can still be made, the expected failures could
        // not occur and the row is skipped.
        if (QDir(readOnly).mkdir("probe"))
            QSKIP("this user writes into read-only folders");
    }
    const bool wasEnabled = Autostart::isEnabled(m_running);
    // Taken after the obstacle is in place, so the setup itself does not count as a change.
    const QMap<QString, QByteArray> before = fingerprint(m_home->path());

    QCOMPARE(failureOf(Autostart::enable(m_running)), enableResult);
    QCOMPARE(fingerprint(m_home->path()), before);
    QCOMPARE(failureOf(Autostart::disable(m_running)), disableResult);
    QCOMPARE(fingerprint(m_home->path()), before);
    QCOMPARE(Autostart::isEnabled(m_running), wasEnabled);
    // Guards the setup: only the row that enabled the entry beforehand may start switched on, and
    // the line above shows that it stays so after the failed disable.
    QCOMPARE(wasEnabled, kind == "read-only autostart");
}

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
