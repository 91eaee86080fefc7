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

void TestStrings::table_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");

    QTest::newRow("102") << 102 << "Corvalin";
    QTest::newRow("105") << 105 << "Tervox Games";
    QTest::newRow("106") << 106 << "";
    QTest::newRow("107") << 107 << "《Corvalin》微端";
    QTest::newRow("109") << 109 << "卸载-《Corvalin》";
    QTest::newRow("116") << 116 << "缓存清理中，请稍后……";
    QTest::newRow("117") << 117 << "corval";
    QTest::newRow("118") << 118 << "/tervoxcorvaltmp.exe";
    QTest::newRow("119") << 119 << "/corval/";
    QTest::newRow("120") << 120 << "/cache/tervoxcorvaltmpu.exe";
    QTest::newRow("124") << 124 << "tervox";
    QTest::newRow("125") << 125 << "Tervox Games";
    QTest::newRow("192") << 192 << "getClientVersion.php?p=9211&g=corval&v=";
    QTest::newRow("197") << 197 << "res//systemset.ini";
    QTest::newRow("500") << 500 << "";
    QTest::newRow("32779") << 32779 << "Tervox Games《Corvalin》";
    QTest::newRow("32780") << 32780 << "1";
    QTest::newRow("32781") << 32781 << "1";
    QTest::newRow("unknown") << 4242 << "";
}

void TestStrings::table()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QCOMPARE(Res::loadString(id), text);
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
    QCOMPARE(Res::loadString(Res::IDS_PORTAL_URL), portalPage);
    QCOMPARE(Res::loadString(Res::IDS_UPDATE_URL), updateBase);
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
