#include "app/uninstallrequest.h"
#include "install/installrecords.h"
#include "skin/skinmessagebox.h"
#include "support/namedcontrols.h"
#include "support/processwait.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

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

// Everything below `root` but the graphics driver's shader cache, which any window start adds.
QStringList tree(const QString& root)
{
    QStringList entries = fileTree(root);
    // Only entries whose path begins with ".cache" are dropped, so a folder named `cache` deeper
    // in the tree is still compared.
    entries.removeIf(
        [](const QString& entry) { return entry.startsWith(QLatin1String(".cache")); });
    return entries;
}

// Runs xdotool with `arguments`; its standard output, or nothing when it failed.
std::optional<QString> xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // The first test covers both a program that could not start and one still running after a
    // minute. A successful run that printed nothing gives an empty string instead, so callers have
    // to check for both.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

class TestUninstallRequest final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cancelInProcessChangesNothing();
    void answerInTheRealWindow_data();
    void answerInTheRealWindow();

private:
    QString dataHome() const { return m_home->dataHome(); }
    QString installRoot() const { return dataHome() + "/tervoxcorval"; }
    QString installed() const { return installRoot() + "/corval/corvalin"; }
    QString temporary() const { return dataHome() + "/cache/tervoxcorvaltmpu.exe"; }

    // The installation a launcher start makes, with the real client as the installed executable.
    void install();

    std::unique_ptr<TestHome> m_home;
    // A member rather than a local, so that cleanup() can still reach the process after a failed
    // check has left the test early.
    QProcess m_client;
};

void TestUninstallRequest::init()
{
    // Destroys the old home first. The assignment alone would build the new one while the old one
    // still existed, and the old destructor would run last.
    m_home.reset();
    m_home = std::make_unique<TestHome>();
    QVERIFY(m_home->isValid());
}

void TestUninstallRequest::cleanup()
{
    if (m_client.state() != QProcess::NotRunning) {
        m_client.kill();
        m_client.waitForFinished(10000);
    }
}

void TestUninstallRequest::install()
{
    QVERIFY(QDir().mkpath(m_home->path() + "/Desktop"));
    const QString downloaded = m_home->path() + "/dl/corvalin";
    QVERIFY(QDir().mkpath(m_home->path() + "/dl"));
    QVERIFY(QFile::copy(kProbe, downloaded));
    QProcess installer;
    installer.start(downloaded, {});
    QVERIFY(hasEnded(installer, 60000));
    QCOMPARE(installer.exitCode(), 0);
    QVERIFY(QFile::remove(installed()));
    QVERIFY(QFile::copy(builtBinary("corvalin"), installed()));
    QVERIFY(hasProfile());
    QVERIFY(isListed());
}

void TestUninstallRequest::cancelInProcessChangesNothing()
{
    const QStringList before = tree(m_home->path());
    QString title;
    QString text;
    requestUninstall([&](QWidget*, const QString& t, const QString& x) {
        title = t;
        text = x;
        return SkinMessageBox::Answer::Cancel;
    });
    QCOMPARE(title, u"卸载"_s);
    QCOMPARE(text, u"您是否确认卸载《Corvalin》？"_s);
    QCOMPARE(tree(m_home->path()), before);
}

void TestUninstallRequest::answerInTheRealWindow_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("uninstalls");
    QTest::newRow("Esc cancels") << "Escape" << false;
    QTest::newRow("Enter confirms") << "Return" << true;
}

void TestUninstallRequest::answerInTheRealWindow()
{
    QFETCH(QString, key);
    QFETCH(bool, uninstalls);
    install();
    QVERIFY(QFileInfo::exists(m_home->path() + "/Desktop")); // a desktop entry to remove
    const QStringList before = tree(m_home->path());

    // As the uninstall entry starts it: the installed client with "-u".
    m_client.setProcessChannelMode(QProcess::ForwardedChannels);
    m_client.start(installed(), {"-u"});
    QVERIFY(m_client.waitForStarted(30000));
    const QString id =
        waitForNamedWindow(m_client.processId(), u"skinMessageBox"_s, u"卸载"_s, 60000);
    QVERIFY2(!id.isEmpty(), "the confirmation box did not appear");
    QVERIFY(xdotool({"windowactivate", "--sync", id, "key", key}));
    QVERIFY(hasEnded(m_client, 60000));
    QCOMPARE(m_client.exitCode(), 0);

    if (!uninstalls) {
        QCOMPARE(tree(m_home->path()), before);
        return;
    }
    // The temporary copy does the work after the request has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!hasUserRecords(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(installRoot()), 60000);
    QVERIFY(!QFileInfo::exists(m_home->path() + u"/Desktop/Tervox Games《Corvalin》.desktop"_s));
    QVERIFY(!QFileInfo::exists(dataHome() + "/applications/Tervox Games"));
    QVERIFY(QFileInfo::exists(dataHome() + "/tervox/corval/res"));
    QCOMPARE(QFile(temporary()).size(), QFile(builtBinary("corvalin")).size());
    QVERIFY(isListed());
    const QStringList trashed = tree(dataHome() + "/Trash/files");
    QVERIFY2(trashed.contains("tervoxcorval/corval/res/uninstall.ico") ||
                 trashed.contains("res/uninstall.ico"),
             qPrintable(trashed.join(", ")));
    QVERIFY(trashed.contains(u"Tervox Games《Corvalin》.desktop"_s));
}

QTEST_MAIN(TestUninstallRequest)
#include "tst_uninstallrequest.moc"
