// The menu a player sees with the package installed: one entry for the client before the first
// start (the package's), one after it (the per-user entry of the installation, which takes the
// package entry's desktop-file id), and the package's again after an uninstallation. Each entry's
// icon resolves to a PNG.
#include "launcherdriver.h"
#include "support/portalprocess.h"
#include "support/rawchild.h"
#include "support/testhome.h"
#include "xdglookup.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kDesktopId = u"Tervox Games-Corvalin-《Corvalin》.desktop"_s;

} // namespace

class TestMenuEntry final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstStartReplacesThePackageEntry();

private:
    PortalProcess m_portal;
    QTemporaryDir m_dest;
};

void TestMenuEntry::initTestCase()
{
    QVERIFY(m_portal.start());
    QVERIFY(m_dest.isValid());
    const QString failure = installBuild(QStringLiteral(CORVALIN_BUILD_ROOT), m_dest.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestMenuEntry::firstStartReplacesThePackageEntry()
{
    ClientRun client(m_portal.baseUrl());
    const QString dataHome = client.homePath() + "/.local/share";
    // $XDG_DATA_HOME, then the system's folders with the package's first.
    const QStringList dataFolders = {dataHome, m_dest.path() + "/usr/share", "/usr/share"};
    const QString packageEntry = m_dest.path() + u"/usr/share/applications/"_s + kDesktopId;

    QMap<QString, QString> entries = clientEntries(dataFolders);
    QCOMPARE(entries.keys(), QStringList{kDesktopId});
    QCOMPARE(entries.value(kDesktopId), packageEntry);

    // The player starts the client; the launcher on the screen means the installation ran.
    QVERIFY(client.start());
    QVERIFY2(client.waitForWindows(), qPrintable(client.standardError()));
    QVERIFY(client.running());

    const QString installFolder = dataHome + "/tervoxcorval/corval";
    const QString installed = installFolder + "/corvalin";
    entries = clientEntries(dataFolders);
    QCOMPARE(entries.keys(), QStringList{kDesktopId});
    const QString userEntry = entries.value(kDesktopId);
    QCOMPARE(userEntry, dataHome + u"/applications/Tervox Games/Corvalin/《Corvalin》.desktop"_s);
    QCOMPARE(validate(userEntry), QString());
    QCOMPARE(parseExec(entryValue(userEntry, "Exec")),
             std::optional<QStringList>({installed, "1"}));
    // Its icon is a file of the installation: picture 273 as a PNG.
    const QString icon = entryValue(userEntry, "Icon");
    QCOMPARE(icon, installFolder + "/res/client.png");
    QImageReader reader(icon);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage picture = reader.read();
    QCOMPARE(picture.size(), QSize(256, 256));
    QCOMPARE(qAlpha(picture.pixel(128, 128)), 255);
    // The package's entry, still there beneath it, keeps its icon in the theme.
    const QStringList iconBases = {dataHome + "/icons", m_dest.path() + "/usr/share/icons",
                                   "/usr/share/icons"};
    const QString themeIcon = lookupThemeIcon(entryValue(packageEntry, "Icon"), 48, iconBases);
    QCOMPARE(QImage(themeIcon).size(), QSize(48, 48));

    // Uninstalled through the uninstall entry's role, the installation takes its icon along,
    // and the menu shows the package's entry again.
    const QProcessEnvironment env = clientEnvironment(client.homePath(), m_portal.baseUrl());
    QList<QByteArray> set;
    for (const QString name :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "CORVALIN_MACHINE_DIR"}) {
        set << (name + u'=' + env.value(name)).toUtf8();
    }
    RawChild uninstall(QFile::encodeName(builtBinary("corvalin")),
                       QFile::encodeName("-u " + installed), QFile::encodeName(client.homePath()),
                       {}, set);
    QVERIFY(uninstall.started());
    const int status = uninstall.wait(60000);
    QVERIFY2(exitedWithZero(status), qPrintable(QString::number(status)));
    QVERIFY(!QFileInfo::exists(icon));
    QVERIFY(!QFileInfo::exists(userEntry));
    entries = clientEntries(dataFolders);
    QCOMPARE(entries.keys(), QStringList{kDesktopId});
    QCOMPARE(entries.value(kDesktopId), packageEntry);
    // The launcher of the first start is still up: the uninstallation removed only files.
    QVERIFY(client.running());
}

QTEST_MAIN(TestMenuEntry)
#include "tst_menuentry.moc"
