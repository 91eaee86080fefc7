/*
 * Checks the browser engine's process set-up and the client's shared browser profile. The sandbox
 * rule depends on the user who runs the process and leaves its result in the environment, so it is
 * tested in a separate probe program, started as root or as user 65534 and judged by its printed
 * value, error lines and exit code. The profile test runs in this process and compares the
 * profile's settings and folders with the client's user data folder.
 */
#include "app/settings.h"
#include "browsertest.h"
#include "login/webprofile.h"
#include "support/testhome.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

#include <unistd.h>

// The engine's process set-up and the client's own browser profile.
class TestBrowserEngine final : public QObject
{
    Q_OBJECT

private slots:
    void sandboxRule_data();
    void sandboxRule();
    void oneProfileUnderTheUserDataFolder();
};

void TestBrowserEngine::sandboxRule_data()
{
    QTest::addColumn<bool>("asRoot");
    QTest::newRow("root") << true;
    QTest::newRow("ordinary user") << false;
}

void TestBrowserEngine::sandboxRule()
{
    QFETCH(bool, asRoot);
    if (::geteuid() != 0)
        QSKIP("needs root, to run the probe both as root and as an ordinary user");

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A value inherited from the test's own environment would show up in the probe's output and
    // hide what the set-up did.
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    probe.setProcessEnvironment(env);
    // The probe may live in a folder only root can enter: an ordinary user runs a copy.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/corvalin-probe-XXXXXX"));
    if (asRoot) {
        probe.start(QStringLiteral(ENGINE_PROBE_PATH), {});
    } else {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("setpriv is missing");
        const QString copy = dir.filePath(QStringLiteral("probe"));
        QVERIFY(QFile::copy(QStringLiteral(ENGINE_PROBE_PATH), copy));
        // The temporary folder starts out open to its owner only. Others need the execute bit to
        // reach the copy, and the owner's write bit is kept so that the folder can be removed at
        // the end.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadOther | QFileDevice::ExeOther);
        // setpriv replaces itself with the probe, so the exit code and output read below are the
        // probe's own.
        probe.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), copy});
    }
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);

    const QString out = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    const QStringList err =
        QString::fromUtf8(probe.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    if (asRoot) {
        QCOMPARE(out, QStringLiteral("1"));
        QCOMPARE(err.size(), 1); // said once, though the set-up ran twice
        QVERIFY(err.first().contains(QStringLiteral("sandbox")));
    } else {
        QCOMPARE(out, QString());
        QCOMPARE(err, QStringList());
    }
}

void TestBrowserEngine::oneProfileUnderTheUserDataFolder()
{
    QWebEngineProfile* profile = ClientWebProfile();
    QVERIFY(profile);
    // The same pointer twice shows that callers share one profile, and with it one set of cookies.
    QCOMPARE(ClientWebProfile(), profile);
    QVERIFY(!profile->isOffTheRecord());
    const QString folder = GetUserDataFolder();
    QVERIFY(profile->persistentStoragePath().startsWith(folder));
    QVERIFY(profile->cachePath().startsWith(folder));
    QCOMPARE(profile->httpCacheType(), QWebEngineProfile::DiskHttpCache);
    QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::ForcePersistentCookies);
    QVERIFY(QFileInfo(ClientWebProfileFolder()).isDir());
}

CORVALIN_BROWSER_TEST_MAIN(TestBrowserEngine)
#include "tst_browserengine.moc"
