#include "install/defaultfiles.h"
#include "install/unzip.h"
#include "platform/profile.h"
#include "res/resources.h"
#include "settings/settings.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kDefaultSettings = "[Info]\r\n"
                                    "code=\r\n"
                                    "pwd=\r\n"
                                    "rem=1\r\n"
                                    "[Setting]\r\n"
                                    "soundoff=0\r\n"
                                    "autostart=0\r\n"
                                    "autologin=0\r\n"
                                    "screenshots=Ctrl+Shift+A\r\n"
                                    "screentoggle=F10\r\n"
                                    "fullscreen=F11\r\n"
                                    "[Start]\r\n"
                                    "firststart=1\r\n";

QString marker()
{
    return QString::number(Settings::number(Settings::kDefaultFilesUnpacked));
}

} // namespace

class TestDefaultFiles final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void embeddedArchiveHoldsTheDefaults();
    void archiveIsRebuiltByteForByte();
    void firstRunUnpacksAndSetsMarker();
    void laterRunKeepsSettingsRewritesTheRest();
    void markerLeavesResUntouched();
    void damagedArchiveStillFinishes_data();
    void damagedArchiveStillFinishes();
    void unwritableSettingsRetryNextTime();
    void readOnlyFileInTheWayIsSkipped();

private:
    QString res() const { return m_install + "/res"; }

    std::unique_ptr<TestHome> m_home;
    QString m_install;
};

void TestDefaultFiles::initTestCase()
{
    // One home for the whole run: the per-user data folder is fixed at its first use.
    m_home = std::make_unique<TestHome>();
    QVERIFY(m_home->isValid());
    m_install = m_home->dataHome() + "/tervoxcorval/corval";
    QVERIFY(userDataFolder().startsWith(m_home->dataHome()));
}

void TestDefaultFiles::init()
{
    QDir(m_home->dataHome()).removeRecursively();
    QVERIFY(QDir().mkpath(m_install));
    QVERIFY(QDir().mkpath(userDataFolder() + "res"));
}

void TestDefaultFiles::embeddedArchiveHoldsTheDefaults()
{
    const QByteArray zip = Res::loadResource(Res::Kind::Zip, 269);
    QVERIFY(!zip.isEmpty());
    ZipArchive* archive = openArchiveFromMemory(zip.constData(), zip.size());
    QVERIFY(archive);
    QCOMPARE(memberInfo(archive, -1).valueOr({}).index, 2);
    QStringList names;
    for (int i = 0; i < 2; ++i) {
        const auto member = memberInfo(archive, i);
        QVERIFY(member.ok());
        const ZipMemberInfo& info = *member;
        names.append(info.name);
        QVERIFY2(info.compressedSize < info.uncompressedSize, "members are deflated");
    }
    QCOMPARE(names, QStringList({"systemset.ini", "uninstall.ico"}));
    closeArchive(archive);

    extractDefaultFiles(m_install);
    QCOMPARE(readBytes(res() + "/systemset.ini"), kDefaultSettings);
    QCOMPARE(kDefaultSettings.size(), 160);
    const QByteArray icon = readBytes(res() + "/uninstall.ico");
    QCOMPARE(icon.size(), 1150);
    QCOMPARE(icon, readBytes(sourcePath("tools/mkarchive/uninstall.ico")));
    QImage image;
    QVERIFY(image.loadFromData(icon, "ICO"));
    QCOMPARE(image.size(), QSize(16, 16));
    QVERIFY(image.hasAlphaChannel());
    QVERIFY(qAlpha(image.pixel(0, 0)) == 0 && qAlpha(image.pixel(8, 8)) == 255);
}

void TestDefaultFiles::archiveIsRebuiltByteForByte()
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is not installed; the archive generator needs it");
    QTemporaryDir dir;
    const QString out = dir.filePath("269.zip");
    QCOMPARE(QProcess::execute(python, {sourcePath("tools/mkarchive/mkarchive.py"), out}), 0);
    QCOMPARE(readBytes(out), readBytes(sourcePath("src/res/zip/269.zip")));
}

void TestDefaultFiles::firstRunUnpacksAndSetsMarker()
{
    QDir(res()).removeRecursively();
    QCOMPARE(marker(), QString("-1"));
    extractDefaultFiles(m_install);
    QCOMPARE(QDir(res()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"systemset.ini", "uninstall.ico"}));
    QCOMPARE(marker(), QString("1001"));
}

void TestDefaultFiles::laterRunKeepsSettingsRewritesTheRest()
{
    QVERIFY(QDir().mkpath(res()));
    const QByteArray players = "[Setting]\r\nsoundoff=1\r\n; mine\r\n";
    QVERIFY(writeBytes(res() + "/systemset.ini", players));
    QVERIFY(writeBytes(res() + "/uninstall.ico", "stale icon"));
    QVERIFY(writeBytes(res() + "/data.zip", "leftover"));
    Platform::Profile::writeString(settingsFilePath(), "Setting", "start", "1000");

    extractDefaultFiles(m_install);
    QCOMPARE(readBytes(res() + "/systemset.ini"), players);
    QCOMPARE(readBytes(res() + "/uninstall.ico"),
             readBytes(sourcePath("tools/mkarchive/uninstall.ico")));
    QVERIFY(!QFileInfo::exists(res() + "/data.zip"));
    QCOMPARE(marker(), QString("1001"));
}

void TestDefaultFiles::markerLeavesResUntouched()
{
    Platform::Profile::writeString(settingsFilePath(), "Setting", "start", "1001");
    QVERIFY(QDir().mkpath(res()));
    QVERIFY(writeBytes(res() + "/data.zip", "leftover"));
    extractDefaultFiles(m_install);
    QCOMPARE(QDir(res()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.zip"});
}

void TestDefaultFiles::damagedArchiveStillFinishes_data()
{
    QTest::addColumn<QByteArray>("archive");
    const QByteArray good = Res::loadResource(Res::Kind::Zip, 269);
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("truncated") << good.left(good.size() - 40);
    QTest::newRow("garbage") << QByteArray(good.size(), '\x50');
}

void TestDefaultFiles::damagedArchiveStillFinishes()
{
    QFETCH(QByteArray, archive);
    QVERIFY(QDir().mkpath(res()));
    QVERIFY(writeBytes(res() + "/data.zip", "leftover"));
    extractDefaultFilesFrom(m_install, archive);
    QVERIFY(QDir(res()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QCOMPARE(marker(), QString("1001"));
}

void TestDefaultFiles::unwritableSettingsRetryNextTime()
{
    QDir(userDataFolder()).removeRecursively();
    extractDefaultFiles(m_install);
    QVERIFY(QFileInfo::exists(res() + "/uninstall.ico"));
    QVERIFY(!QFileInfo::exists(settingsFilePath()));

    QVERIFY(QFile::remove(res() + "/uninstall.ico"));
    extractDefaultFiles(m_install);
    QVERIFY(QFileInfo::exists(res() + "/uninstall.ico"));
}

void TestDefaultFiles::readOnlyFileInTheWayIsSkipped()
{
    QVERIFY(QDir().mkpath(res()));
    QVERIFY(writeBytes(res() + "/uninstall.ico", "locked"));
    QVERIFY(QFile::setPermissions(res() + "/uninstall.ico", QFile::ReadOwner));
    extractDefaultFiles(m_install);
    QCOMPARE(readBytes(res() + "/uninstall.ico"), QByteArray("locked"));
    QCOMPARE(readBytes(res() + "/systemset.ini"), kDefaultSettings);
    QCOMPARE(marker(), QString("1001"));
    QFile::setPermissions(res() + "/uninstall.ico", QFile::ReadOwner | QFile::WriteOwner);
}

QTEST_GUILESS_MAIN(TestDefaultFiles)
#include "tst_defaultfiles.moc"
