#include "settings/settings.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace Settings;

namespace {

// The settings file the embedded archive carries, as a player's installation has it.
const QByteArray kDefaultFile = "[Info]\r\ncode=\r\npwd=\r\nrem=1\r\n"
                                "[Setting]\r\nsoundoff=0\r\nautostart=0\r\nautologin=0\r\n"
                                "screenshots=Ctrl+Shift+A\r\nscreentoggle=F10\r\nfullscreen=F11\r\n"
                                "[Start]\r\nfirststart=1\r\n";

// The free key the tests use in a section of free keys.
const QString kHost = QStringLiteral("game.tervox.com");

const Entry* findEntry(const QString& section, const QString& key)
{
    for (const Entry& entry : kTable) {
        if (entry.section == section && entry.key == key)
            return &entry;
    }
    return nullptr;
}

// Reads an entry through the accessor of its type: text as it is, numbers in decimal, switches
// as "on" and "off".
QString typedRead(const Entry& entry)
{
    switch (entry.type) {
    case Type::Text:
        return entry.key.isEmpty() ? text(FreeKeys<Type::Text>{entry}, kHost)
                                   : text(TextKey{entry});
    case Type::Number:
        return QString::number(number(NumberKey{entry}));
    case Type::Switch:
        return isOn(SwitchKey{entry}) ? QStringLiteral("on") : QStringLiteral("off");
    }
    return {};
}

// Writes an entry through the accessor of its type, `value` as typedRead gives it.
void typedWrite(const Entry& entry, const QString& value)
{
    switch (entry.type) {
    case Type::Text:
        if (entry.key.isEmpty())
            setText(FreeKeys<Type::Text>{entry}, kHost, value);
        else
            setText(TextKey{entry}, value);
        return;
    case Type::Number:
        setNumber(NumberKey{entry}, value.toInt());
        return;
    case Type::Switch:
        setOn(SwitchKey{entry}, value == QLatin1String("on"));
        return;
    }
}

// What each key reads as without a settings file and with the default file, in the words of
// typedRead. Every entry of the table has a row: a key added without one fails
// everyKeyHasItsDefault.
struct DefaultRow
{
    const char* section;
    const char* key;
    const char* withoutFile;
    const char* inDefaultFile;
};
constexpr DefaultRow kDefaults[] = {
    {"Setting", "start", "-1", "-1"},
    {"Start", "firststart", "0", "1"},
    {"Setting", "soundoff", "off", "off"},
    {"Setting", "autostart", "off", "off"},
    {"Setting", "screentoggle", "F10", "F10"},
    {"Setting", "fullscreen", "F11", "F11"},
    {"Setting", "screenshots", "Ctrl+Shift+A", "Ctrl+Shift+A"},
    {"Setting", "trustedsites", "", ""},
    {"Zoom", "", "", ""},
};

} // namespace

class TestSettings final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void folderIsComputedOnce();
    void tableHasEveryKeyOnce();
    void everyKeyHasItsDefault_data();
    void everyKeyHasItsDefault();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void readsLeaveTheFileAsItIs();
    void longValuesRoundTrip_data();
    void longValuesRoundTrip();
    void writeIntoMissingFolderIsLost();

private:
    QString file() const { return userDataFolder() + QStringLiteral("res/systemset.ini"); }
    bool placeFile(const QByteArray& bytes) const;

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

void TestSettings::init()
{
    QDir(m_home.dataHome() + QStringLiteral("/tervox")).removeRecursively();
}

bool TestSettings::placeFile(const QByteArray& bytes) const
{
    return QDir().mkpath(QFileInfo(file()).path()) && writeBytes(file(), bytes);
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

// Two entries for one key would read and write it by different rules; names match regardless
// of case in the file, so they must differ regardless of case here.
void TestSettings::tableHasEveryKeyOnce()
{
    QStringList seen;
    for (const Entry& entry : kTable) {
        QVERIFY(!entry.section.isEmpty());
        const QString name = (entry.section.toString() + u'/' + entry.key.toString()).toLower();
        QVERIFY2(!seen.contains(name), qPrintable(name));
        seen << name;
        // A section of free keys is only that: no fixed key of the table lies in it.
        if (entry.key.isEmpty()) {
            for (const Entry& other : kTable) {
                QVERIFY(&other == &entry ||
                        other.section.compare(entry.section, Qt::CaseInsensitive) != 0);
            }
        }
    }
}

void TestSettings::everyKeyHasItsDefault_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("withoutFile");
    QTest::addColumn<QString>("inDefaultFile");
    for (const DefaultRow& row : kDefaults) {
        QTest::addRow("%s/%s", row.section, row.key)
            << QString::fromLatin1(row.section) << QString::fromLatin1(row.key)
            << QString::fromLatin1(row.withoutFile) << QString::fromLatin1(row.inDefaultFile);
    }
}

void TestSettings::everyKeyHasItsDefault()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, withoutFile);
    QFETCH(QString, inDefaultFile);
    QCOMPARE(std::size(kDefaults), kTable.size());
    const Entry* entry = findEntry(section, key);
    QVERIFY2(entry, "not in the table");
    QVERIFY(!QFileInfo::exists(file()));
    QCOMPARE(typedRead(*entry), withoutFile);
    QVERIFY(placeFile(kDefaultFile));
    QCOMPARE(typedRead(*entry), inDefaultFile);
}

void TestSettings::reads_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("value");

    QTest::newRow("names regardless of case")
        << "Setting"
        << "start" << QByteArray("[SETTING]\r\nStart=1001\r\n") << "1001";
    QTest::newRow("number: sign, blanks, text after the digits")
        << "Setting"
        << "start" << QByteArray("[Setting]\r\nstart = +1001abc\r\n") << "1001";
    QTest::newRow("number: no digits")
        << "Start"
        << "firststart" << QByteArray("[Start]\r\nfirststart=yes\r\n") << "0";
    QTest::newRow("switch: any number but 0 is on")
        << "Setting"
        << "soundoff" << QByteArray("[Setting]\r\nsoundoff=2\r\n") << "on";
    QTest::newRow("switch: text is off")
        << "Setting"
        << "autostart" << QByteArray("[Setting]\r\nautostart=on\r\n") << "off";
    QTest::newRow("text: an empty value is empty, not the default")
        << "Setting"
        << "screentoggle" << QByteArray("[Setting]\r\nscreentoggle=\r\n") << "";
    QTest::newRow("text: the key in another section is not it")
        << "Setting"
        << "fullscreen" << QByteArray("[Start]\r\nfullscreen=F9\r\n") << "F11";
    QTest::newRow("free key: the host regardless of case")
        << "Zoom"
        << "" << QByteArray("[zoom]\r\nGame.Tervox.COM=150\r\nother=90\r\n") << "150";
    QTest::newRow("free key: another host is not it")
        << "Zoom"
        << "" << QByteArray("[Zoom]\r\nwww.tervox.com=150\r\n") << "";
}

void TestSettings::reads()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, file);
    QFETCH(QString, value);
    const Entry* entry = findEntry(section, key);
    QVERIFY(entry);
    QVERIFY(placeFile(file));
    QCOMPARE(typedRead(*entry), value);
}

void TestSettings::writes_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    const auto changed = [](const char* from, const char* to) {
        QByteArray bytes = kDefaultFile;
        bytes.replace(from, to);
        return bytes;
    };
    QTest::newRow("switch on, in its line")
        << "Setting"
        << "soundoff" << kDefaultFile << "on" << changed("soundoff=0\r\n", "soundoff=1\r\n");
    QTest::newRow("switch written as it was: the same bytes")
        << "Setting"
        << "autostart" << kDefaultFile << "off" << kDefaultFile;
    QTest::newRow("number in its line")
        << "Start"
        << "firststart" << kDefaultFile << "0" << changed("firststart=1\r\n", "firststart=0\r\n");
    QTest::newRow("number new in its section, after its last line")
        << "Setting"
        << "start" << kDefaultFile << "1001"
        << changed("fullscreen=F11\r\n", "fullscreen=F11\r\nstart=1001\r\n");
    QTest::newRow("text keeps the file's spelling of the key")
        << "Setting"
        << "screentoggle" << changed("screentoggle=", "ScreenToggle=") << "Ctrl+F9"
        << changed("screentoggle=F10", "ScreenToggle=Ctrl+F9");
    QTest::newRow("free key in a new section at the end")
        << "Zoom"
        << "" << kDefaultFile << "150" << kDefaultFile + "[Zoom]\r\ngame.tervox.com=150\r\n";
    QTest::newRow("free key beside the player's lines")
        << "Zoom"
        << "" << QByteArray("[Zoom]\r\n; mine\r\nwww.tervox.com=90\r\n") << "200"
        << QByteArray("[Zoom]\r\n; mine\r\nwww.tervox.com=90\r\ngame.tervox.com=200\r\n");
    QTest::newRow("a file with LF lines keeps them")
        << "Setting"
        << "trustedsites" << QByteArray("[Setting]\nsoundoff=1\n\n[Zoom]\nx=1\n")
        << "pay.example.org"
        << QByteArray("[Setting]\nsoundoff=1\ntrustedsites=pay.example.org\r\n\n[Zoom]\nx=1\n");
}

void TestSettings::writes()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, before);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const Entry* entry = findEntry(section, key);
    QVERIFY(entry);
    QVERIFY(placeFile(before));
    typedWrite(*entry, value);
    QCOMPARE(readBytes(file()), after);
    QCOMPARE(typedRead(*entry), value);
}

// Reading every key of the table, the default file among them, changes nothing on disk: not a
// byte, not the file's time, no new file.
void TestSettings::readsLeaveTheFileAsItIs()
{
    const QByteArray players = kDefaultFile + "[Zoom]\r\ngame.tervox.com=125\r\n; my notes\r\n";
    QVERIFY(placeFile(players));
    struct stat before = {};
    QCOMPARE(::stat(QFile::encodeName(file()).constData(), &before), 0);

    for (const Entry& entry : kTable)
        typedRead(entry);
    QCOMPARE(text(kZoom, kHost), QStringLiteral("125"));

    struct stat after = {};
    QCOMPARE(::stat(QFile::encodeName(file()).constData(), &after), 0);
    QCOMPARE(readBytes(file()), players);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(QDir(QFileInfo(file()).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"systemset.ini"});
}

void TestSettings::longValuesRoundTrip_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QStringList hosts;
    for (int i = 0; hosts.join(u',').size() < 1000; ++i)
        hosts << QStringLiteral("s%1.tervox-games.net").arg(i, 4, 10, QLatin1Char('0'));
    const QString list = hosts.join(u',').left(1000);
    QTest::newRow("1000 characters of host names") << "Setting"
                                                   << "trustedsites" << list;
    QTest::newRow("1000 characters, not ASCII") << "Setting"
                                                << "screenshots" << QString(1000, QChar(0x5378));
    QTest::newRow("1000 characters in a free key") << "Zoom"
                                                   << "" << QString(1000, u'9');
}

// Earlier versions cut every value read at 259 characters; now a value of any length comes back
// whole, as written, and stands whole in the file.
void TestSettings::longValuesRoundTrip()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCOMPARE(value.size(), 1000);
    const Entry* entry = findEntry(section, key);
    QVERIFY(entry);
    QVERIFY(placeFile(kDefaultFile));
    typedWrite(*entry, value);
    QCOMPARE(typedRead(*entry), value);
    const QString name = key.isEmpty() ? kHost : key;
    QVERIFY(readBytes(file()).contains((name + u'=' + value + QStringLiteral("\r\n")).toUtf8()));

    // Written by hand, the same.
    QVERIFY(placeFile(QStringLiteral("[%1]\r\n%2=%3\r\n").arg(section, name, value).toUtf8()));
    QCOMPARE(typedRead(*entry), value);
}

void TestSettings::writeIntoMissingFolderIsLost()
{
    QVERIFY(!QDir(userDataFolder()).exists());
    setNumber(kDefaultFilesUnpacked, 1001);
    setText(kZoom, kHost, QStringLiteral("150"));
    QVERIFY(!QDir(userDataFolder()).exists());
    QCOMPARE(number(kDefaultFilesUnpacked), -1);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
