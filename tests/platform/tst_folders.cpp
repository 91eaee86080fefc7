#include "platform/folders.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestFolders final : public QObject
{
    Q_OBJECT

private slots:
    void xdgVariablesAndDefaults();
    void desktopFromUserDirs_data();
    void desktopFromUserDirs();
};

void TestFolders::xdgVariablesAndDefaults()
{
    TestHome home;
    QVERIFY(home.isValid());
    QCOMPARE(Platform::appDataFolder(), home.dataHome());
    QCOMPARE(Platform::configFolder(), home.configHome());
    QCOMPARE(Platform::programsFolder(), home.dataHome() + QStringLiteral("/applications"));

    // Unset or relative XDG variables fall back to the folders under HOME.
    qunsetenv("XDG_DATA_HOME");
    qputenv("XDG_CONFIG_HOME", "relative/config");
    QCOMPARE(Platform::appDataFolder(), home.path() + QStringLiteral("/.local/share"));
    QCOMPARE(Platform::configFolder(), home.path() + QStringLiteral("/.config"));
    QCOMPARE(Platform::desktopFolder(), home.path() + QStringLiteral("/Desktop"));
}

void TestFolders::desktopFromUserDirs_data()
{
    QTest::addColumn<QByteArray>("userDirs");
    QTest::addColumn<QString>("expected"); // relative to HOME, or absolute when it starts with /

    QTest::newRow("missing file") << QByteArray() << "Desktop";
    QTest::newRow("home relative")
        << QByteArray("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n") << "Schreibtisch";
    QTest::newRow("absolute") << QByteArray("# c\nXDG_DESKTOP_DIR=\"/srv/desk\"\n") << "/srv/desk";
    QTest::newRow("desktop is home") << QByteArray("XDG_DESKTOP_DIR=\"$HOME/\"\n") << "";
    QTest::newRow("unquoted ignored") << QByteArray("XDG_DESKTOP_DIR=$HOME/X\n") << "Desktop";
    QTest::newRow("other entries only") << QByteArray("XDG_MUSIC_DIR=\"$HOME/M\"\n") << "Desktop";
}

void TestFolders::desktopFromUserDirs()
{
    QFETCH(QByteArray, userDirs);
    QFETCH(QString, expected);
    TestHome home;
    if (!userDirs.isEmpty()) {
        QFile f(home.configHome() + QStringLiteral("/user-dirs.dirs"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(userDirs);
    }
    const QString want =
        expected.startsWith(u'/') ? expected : QDir::cleanPath(home.path() + u'/' + expected);
    QCOMPARE(Platform::desktopFolder(), want);
}

QTEST_GUILESS_MAIN(TestFolders)
#include "tst_folders.moc"
