#include "settings/settings.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <thread>
#include <vector>

class TestSettings final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void folderIsComputedOnce();
    void defaultsWithoutFile_data();
    void defaultsWithoutFile();
    void writeIntoMissingFolderIsLost();
    void writeAndReadBack();
    void longValueIsCut();

private:
    TestHome m_home;
    QStringList m_firstCalls;
};

void TestSettings::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The very first calls of the process race each other on purpose.
    std::vector<std::thread> threads;
    std::vector<QString> results(8);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = userDataFolder(); });
    for (auto& t : threads)
        t.join();
    for (const QString& r : results)
        m_firstCalls << r;
}

void TestSettings::folderIsComputedOnce()
{
    const QString expected = m_home.dataHome() + QStringLiteral("/tervox/corval/");
    for (const QString& r : m_firstCalls)
        QCOMPARE(r, expected);

    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/elsewhere")));
    QCOMPARE(userDataFolder(), expected);
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.dataHome()));
    QCOMPARE(settingsFilePath(), expected + QStringLiteral("res//systemset.ini"));
}

void TestSettings::defaultsWithoutFile_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("defaultValue");

    QTest::newRow("Setting/start") << "Setting"
                                   << "start"
                                   << "-1";
    QTest::newRow("Start/firststart") << "Start"
                                      << "firststart"
                                      << "0";
}

void TestSettings::defaultsWithoutFile()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, defaultValue);
    QString out = QStringLiteral("stale");
    readSetting(section, key, defaultValue, out);
    QCOMPARE(out, defaultValue);
}

void TestSettings::writeIntoMissingFolderIsLost()
{
    QVERIFY(!QDir(userDataFolder()).exists());
    writeSetting(QStringLiteral("Setting"), QStringLiteral("start"), QStringLiteral("1001"));
    QVERIFY(!QDir(userDataFolder()).exists());
    QString out;
    readSetting(QStringLiteral("Setting"), QStringLiteral("start"), QStringLiteral("-1"), out);
    QCOMPARE(out, QStringLiteral("-1"));
}

void TestSettings::writeAndReadBack()
{
    QVERIFY(QDir().mkpath(userDataFolder() + QStringLiteral("res")));
    writeSetting(QStringLiteral("Setting"), QStringLiteral("start"), QStringLiteral("1001"));
    QVERIFY(QFile::exists(userDataFolder() + QStringLiteral("res/systemset.ini")));
    QString out;
    readSetting(QStringLiteral("setting"), QStringLiteral("START"), QStringLiteral("-1"), out);
    QCOMPARE(out, QStringLiteral("1001"));
}

void TestSettings::longValueIsCut()
{
    QVERIFY(QDir().mkpath(userDataFolder() + QStringLiteral("res")));
    const QString longValue = QString(300, u'v');
    writeSetting(QStringLiteral("Info"), QStringLiteral("code"), longValue);
    QString out;
    readSetting(QStringLiteral("Info"), QStringLiteral("code"), QString(), out);
    QCOMPARE(out, QString(259, u'v'));
    readSetting(QStringLiteral("Info"), QStringLiteral("missing"), QString(270, u'd'), out);
    QCOMPARE(out.size(), 259);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
