#include "res/resources.h"
#include "res/strings.h"

#include <QTest>

class TestStrings final : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void hostSettings_data();
    void hostSettings();
    void resourcePaths();
};

using TextFunction = QString (*)();
Q_DECLARE_METATYPE(TextFunction)

void TestStrings::table_data()
{
    QTest::addColumn<TextFunction>("name");
    QTest::addColumn<QString>("text");

    // Names the files, the desktop entries and the settings key are made of: they must not drift.
    QTest::newRow("game") << &Texts::gameName << "Corvalin";
    QTest::newRow("maker") << &Texts::makerName << "Tervox Games";
    QTest::newRow("publisher") << &Texts::publisher << "Tervox Games";
    QTest::newRow("window title") << &Texts::windowTitle << "《Corvalin》微端";
    QTest::newRow("settings key") << &Texts::settingsKey << "tervoxcorval";
    QTest::newRow("install notice address") << &Texts::installNotifyAddress << "";
    QTest::newRow("uninstall shortcut") << &Texts::uninstallShortcutName << "卸载-《Corvalin》";
    QTest::newRow("cleaning") << &Texts::cleaningCache << "缓存清理中，请稍后……";
    QTest::newRow("temporary client") << &Texts::temporaryClientName << "/tervoxcorvaltmp.exe";
    QTest::newRow("temporary uninstaller")
        << &Texts::temporaryUninstallerName << "/cache/tervoxcorvaltmpu.exe";
    QTest::newRow("version query")
        << &Texts::versionQuery << "getClientVersion.php?p=9211&g=corval&v=";
    QTest::newRow("settings file") << &Texts::settingsFileName << "res//systemset.ini";
    QTest::newRow("shortcut suffix") << &Texts::shortcutNameSuffix << "";
    QTest::newRow("uninstall entry") << &Texts::uninstallEntryName << "Tervox Games《Corvalin》";
    QTest::newRow("desktop shortcut switch") << &Texts::desktopShortcutSwitch << "1";
    // The questions with their names filled in.
    QTest::newRow("exit") << &Texts::confirmExit << "是否退出《Corvalin》微端？";
    QTest::newRow("uninstall") << &Texts::confirmUninstall << "您是否确认卸载《Corvalin》？";
}

void TestStrings::table()
{
    QFETCH(TextFunction, name);
    QFETCH(QString, text);
    QCOMPARE(name(), text);
}

void TestStrings::hostSettings_data()
{
    QTest::addColumn<QByteArray>("portalEnv");
    QTest::addColumn<QByteArray>("updateEnv");
    QTest::addColumn<QString>("portalPage");
    QTest::addColumn<QString>("updateBase");

    QTest::newRow("built-in defaults")
        << QByteArray() << QByteArray()
        << QStringLiteral(CORVALIN_DEFAULT_PORTAL_URL "/pc/index.phtml?game=cvln")
        << QStringLiteral(CORVALIN_DEFAULT_UPDATE_URL);
    QTest::newRow("overrides") << QByteArray("http://127.0.0.1:5000")
                               << QByteArray("http://127.0.0.1:5001/up")
                               << "http://127.0.0.1:5000/pc/index.phtml?game=cvln"
                               << "http://127.0.0.1:5001/up";
    QTest::newRow("trailing separators dropped")
        << QByteArray("http://h:1/") << QByteArray("http://h:2/u//")
        << "http://h:1/pc/index.phtml?game=cvln"
        << "http://h:2/u";
}

void TestStrings::hostSettings()
{
    QFETCH(QByteArray, portalEnv);
    QFETCH(QByteArray, updateEnv);
    QFETCH(QString, portalPage);
    QFETCH(QString, updateBase);
    qunsetenv("CORVALIN_PORTAL_URL");
    qunsetenv("CORVALIN_UPDATE_URL");
    if (!portalEnv.isEmpty())
        qputenv("CORVALIN_PORTAL_URL", portalEnv);
    if (!updateEnv.isEmpty())
        qputenv("CORVALIN_UPDATE_URL", updateEnv);
    QCOMPARE(Texts::portalPage(), portalPage);
    QCOMPARE(Texts::updateBaseUrl(), updateBase);
}

void TestStrings::resourcePaths()
{
    QCOMPARE(Res::resourcePath(Res::Kind::Png, 319), QStringLiteral(":/res/png/319.png"));
    QCOMPARE(Res::resourcePath(Res::Kind::Zip, 269), QStringLiteral(":/res/zip/269.zip"));
    QCOMPARE(Res::resourcePath(Res::Kind::Icon, 273), QStringLiteral(":/res/icon/273.ico"));
    QCOMPARE(Res::resourcePath(Res::Kind::Bitmap, 318), QStringLiteral(":/res/bitmap/318.bmp"));
    QVERIFY(!Res::hasResource(Res::Kind::Png, 1));
    QVERIFY(Res::loadResource(Res::Kind::Png, 1).isEmpty());
}

QTEST_GUILESS_MAIN(TestStrings)
#include "tst_strings.moc"
