#include "browsertest.h"
#include "settings/settings.h"
#include "support/processwait.h"
#include "support/testhome.h"
#include "web/webprofile.h"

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
    void engineFlags_data();
    void engineFlags();
    void softwareRasterizers_data();
    void softwareRasterizers();
    void renderingChoice_data();
    void renderingChoice();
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
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadOther | QFileDevice::ExeOther);
        probe.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), copy});
    }
    QVERIFY(hasEnded(probe, 30000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);

    const QString out = QString::fromUtf8(probe.readAllStandardOutput()).section(u'\n', 0, 0);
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

void TestBrowserEngine::engineFlags_data()
{
    QTest::addColumn<QString>("given"); // "-": not set
    QTest::addColumn<QString>("expected");
    const QString ours =
        QStringLiteral("--process-per-site --disable-features=IntensiveWakeUpThrottling");
    QTest::newRow("none") << "-" << ours;
    QTest::newRow("empty") << "" << ours;
    QTest::newRow("the user's kept") << "--enable-logging --v=1"
                                     << "--enable-logging --v=1 " + ours;
    // A client started by the client inherits the switches: never twice.
    QTest::newRow("already there") << "--v=1 " + ours << "--v=1 " + ours;
    // The engine reads one list of disabled features: the user's gains ours.
    QTest::newRow("the user's features kept")
        << "--disable-features=A,B --v=1"
        << "--disable-features=A,B,IntensiveWakeUpThrottling --v=1 --process-per-site";
    QTest::newRow("the user's features with ours")
        << "--disable-features=IntensiveWakeUpThrottling,A --process-per-site"
        << "--disable-features=IntensiveWakeUpThrottling,A --process-per-site";
}

void TestBrowserEngine::engineFlags()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    if (given != QLatin1String("-"))
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), given);
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(ENGINE_PROBE_PATH), {});
    QVERIFY(hasEnded(probe, 30000));
    QCOMPARE(probe.exitCode(), 0);
    const QStringList out = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n');
    QVERIFY(out.size() >= 2);
    QCOMPARE(out.at(1), expected);
}

void TestBrowserEngine::softwareRasterizers_data()
{
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
    QTest::newRow("softpipe") << "softpipe" << true;
    QTest::newRow("classic swrast") << "Mesa X11 Software Rasterizer" << true;
    QTest::newRow("swrast in capitals") << "SWRAST" << true;
    QTest::newRow("SwiftShader") << "Google SwiftShader" << true;
    QTest::newRow("Intel through Mesa") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
    // A GPU driver built on LLVM is still a GPU.
    QTest::newRow("AMD, LLVM-built")
        << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)" << false;
    QTest::newRow("NVIDIA") << "NVIDIA GeForce GTX 1060/PCIe/SSE2" << false;
    QTest::newRow("virtual GPU of the host") << "virgl (AMD Radeon RX 6600)" << false;
    QTest::newRow("empty") << "" << false;
}

void TestBrowserEngine::softwareRasterizers()
{
    QFETCH(QString, renderer);
    QFETCH(bool, software);
    QCOMPARE(isSoftwareRasterizer(renderer), software);
}

void TestBrowserEngine::renderingChoice_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("surface");
    // Empty choice: the display's GL renderer decides.
    QTest::newRow("nothing configured") << QString() << QString() << QString() << QString();
    QTest::newRow("Qt Quick's default configured") << "QT_QUICK_BACKEND"
                                                   << "rhi"
                                                   << "as-configured"
                                                   << "gl";
    QTest::newRow("GL asked for") << "QSG_RHI_BACKEND"
                                  << "opengl"
                                  << "as-configured"
                                  << "gl";
    QTest::newRow("software configured") << "QT_QUICK_BACKEND"
                                         << "software"
                                         << "as-configured"
                                         << "raster";
}

// A process of its own per row: the choice is made once per process, before the engine starts.
void TestBrowserEngine::renderingChoice()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QString, choice);
    QFETCH(QString, surface);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (surface == QLatin1String("gl") &&
        env.value(QStringLiteral("QT_XCB_GL_INTEGRATION")) == QLatin1String("none"))
        QSKIP("this run has no OpenGL (the sanitizer builds turn it off)");
    QProcess probe;
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    env.remove(QStringLiteral("QSG_RHI_BACKEND"));
    if (!variable.isEmpty())
        env.insert(variable, value);
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(ENGINE_PROBE_PATH), {QStringLiteral("rendering")});
    QVERIFY(hasEnded(probe, 60000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    const QStringList out =
        QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(out.size(), 4);
    const QString renderer = out.at(3);
    if (choice.isEmpty()) {
        // Pages are composed through GL only when a GPU does it.
        const bool software = renderer == QLatin1String("none") || isSoftwareRasterizer(renderer);
        choice = software ? QStringLiteral("software") : QStringLiteral("opengl");
        surface = software ? QStringLiteral("raster") : QStringLiteral("gl");
    }
    QCOMPARE(out.at(0), choice);
    QCOMPARE(out.at(1), surface);
    QCOMPARE(out.at(2), QStringLiteral("1")); // the page reached the screen either way
}

void TestBrowserEngine::oneProfileUnderTheUserDataFolder()
{
    QWebEngineProfile* profile = clientWebProfile();
    QVERIFY(profile);
    QCOMPARE(clientWebProfile(), profile);
    QVERIFY(!profile->isOffTheRecord());
    const QString folder = userDataFolder();
    QVERIFY(profile->persistentStoragePath().startsWith(folder));
    QVERIFY(profile->cachePath().startsWith(folder));
    QCOMPARE(profile->httpCacheType(), QWebEngineProfile::DiskHttpCache);
    QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::ForcePersistentCookies);
    QVERIFY(QFileInfo(clientWebProfileFolder()).isDir());
}

CORVALIN_BROWSER_TEST_MAIN(TestBrowserEngine)
#include "tst_browserengine.moc"
