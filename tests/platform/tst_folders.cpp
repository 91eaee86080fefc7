#include "platform/folders.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class TestFolders final : public QObject
{
    Q_OBJECT

private slots:
    void xdgVariablesAndDefaults();
    void foldersFromUserDirs_data();
    void foldersFromUserDirs();
    void foldersNamedInOtherBytes_data();
    void foldersNamedInOtherBytes();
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

void TestFolders::foldersFromUserDirs_data()
{
    QTest::addColumn<QString>("folder"); // "desktop", "pictures" or "downloads"
    QTest::addColumn<QByteArray>("userDirs");
    QTest::addColumn<QString>("expected"); // relative to HOME, or absolute when it starts with /

    QTest::newRow("desktop: missing file") << "desktop" << QByteArray() << "Desktop";
    QTest::newRow("desktop: home relative")
        << "desktop" << QByteArray("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n") << "Schreibtisch";
    QTest::newRow("desktop: absolute")
        << "desktop" << QByteArray("# c\nXDG_DESKTOP_DIR=\"/srv/desk\"\n") << "/srv/desk";
    QTest::newRow("desktop is home")
        << "desktop" << QByteArray("XDG_DESKTOP_DIR=\"$HOME/\"\n") << "";
    QTest::newRow("desktop: unquoted ignored")
        << "desktop" << QByteArray("XDG_DESKTOP_DIR=$HOME/X\n") << "Desktop";
    QTest::newRow("desktop: other entries only")
        << "desktop" << QByteArray("XDG_MUSIC_DIR=\"$HOME/M\"\n") << "Desktop";
    QTest::newRow("pictures: missing file") << "pictures" << QByteArray() << "Pictures";
    QTest::newRow("pictures: home relative")
        << "pictures"
        << QByteArray("XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n")
        << "Bilder";
    QTest::newRow("pictures: absolute")
        << "pictures" << QByteArray("XDG_PICTURES_DIR=\"/srv/pics\"\n") << "/srv/pics";
    QTest::newRow("pictures: desktop only")
        << "pictures" << QByteArray("XDG_DESKTOP_DIR=\"$HOME/Desk\"\n") << "Pictures";
    QTest::newRow("downloads: missing file") << "downloads" << QByteArray() << "Downloads";
    QTest::newRow("downloads: home relative, Chinese")
        << "downloads"
        << QByteArray("XDG_PICTURES_DIR=\"$HOME/P\"\nXDG_DOWNLOAD_DIR=\"$HOME/"
                      "\xe4\xb8\x8b\xe8\xbd\xbd\"\n")
        << "下载";
    QTest::newRow("downloads: absolute")
        << "downloads" << QByteArray("XDG_DOWNLOAD_DIR=\"/srv/dl\"\n") << "/srv/dl";
    QTest::newRow("downloads: unquoted ignored")
        << "downloads" << QByteArray("XDG_DOWNLOAD_DIR=$HOME/dl\n") << "Downloads";
    QTest::newRow("downloads: pictures only")
        << "downloads" << QByteArray("XDG_PICTURES_DIR=\"$HOME/P\"\n") << "Downloads";
}

void TestFolders::foldersFromUserDirs()
{
    QFETCH(QString, folder);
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
    const QString found = folder == u"pictures"    ? Platform::picturesFolder()
                          : folder == u"downloads" ? Platform::downloadFolder()
                                                   : Platform::desktopFolder();
    QCOMPARE(found, want);
}

void TestFolders::foldersNamedInOtherBytes_data()
{
    QTest::addColumn<QByteArrayList>("environment"); // NAME=value; a bare NAME is unset
    QTest::addColumn<QByteArray>("userDirs");
    // Under the home when relative, "-" when the folder must be unknown (empty).
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("desktop");

    QTest::newRow("data folder") << QByteArrayList{"XDG_DATA_HOME=/home/jos\xe9/.local/share"}
                                 << QByteArray() << "-"
                                 << ".config"
                                 << "Desktop";
    QTest::newRow("configuration folder")
        << QByteArrayList{"XDG_CONFIG_HOME=/srv/r\xe9glages"} << QByteArray() << ".local/share"
        << "-"
        << "-";
    QTest::newRow("home folder") << QByteArrayList{"HOME=/home/jos\xe9", "XDG_DATA_HOME",
                                                   "XDG_CONFIG_HOME"}
                                 << QByteArray() << "-"
                                 << "-"
                                 << "-";
    QTest::newRow("desktop in the user dirs")
        << QByteArrayList{} << QByteArray("XDG_DESKTOP_DIR=\"$HOME/Bureau \xe9\"\n")
        << ".local/share"
        << ".config"
        << "-";
    // U+FFFD in UTF-8 is text like any other: it stays.
    QTest::newRow("replacement character itself")
        << QByteArrayList{"XDG_DATA_HOME=/srv/\xef\xbf\xbd"} << QByteArray() << u"/srv/\uFFFD"_s
        << ".config"
        << "Desktop";
}

// A folder the system names in bytes that are not UTF-8 text is unknown: text made of its bytes
// would name another folder.
void TestFolders::foldersNamedInOtherBytes()
{
    QFETCH(QByteArrayList, environment);
    QFETCH(QByteArray, userDirs);
    QFETCH(QString, data);
    QFETCH(QString, config);
    QFETCH(QString, desktop);

    TestHome home;
    if (!userDirs.isEmpty()) {
        QFile f(home.configHome() + QStringLiteral("/user-dirs.dirs"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(userDirs);
    }
    // The test home gives the previous values back; HOME and the XDG folders are among them.
    for (const QByteArray& entry : environment) {
        const qsizetype eq = entry.indexOf('=');
        if (eq < 0)
            qunsetenv(entry.constData());
        else
            qputenv(entry.left(eq).constData(), entry.mid(eq + 1));
    }
    const auto want = [&](const QString& expected) {
        if (expected == u"-")
            return QString();
        return expected.startsWith(u'/') ? expected
                                         : QDir::cleanPath(home.path() + u'/' + expected);
    };
    QCOMPARE(Platform::appDataFolder(), want(data));
    QCOMPARE(Platform::configFolder(), want(config));
    QCOMPARE(Platform::desktopFolder(), want(desktop));
    QCOMPARE(Platform::programsFolder(),
             data == u"-" ? QString() : want(data) + QStringLiteral("/applications"));
}

QTEST_GUILESS_MAIN(TestFolders)
#include "tst_folders.moc"
