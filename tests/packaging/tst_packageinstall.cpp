// What `cmake --install` (and with it the package) puts on the system: the client, its menu
// entry, its AppStream record and its icon, each checked with the desktop's own validators.
#include "install/installpaths.h"
#include "support/testfiles.h"
#include "update/fileversion.h"
#include "xdglookup.h"

#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kDesktopId = u"Tervox Games-Corvalin-《Corvalin》.desktop"_s;
const QString kMetainfo = u"usr/share/metainfo/com.tervoxgames.corvalin.metainfo.xml"_s;
const QList<int> kIconSizes = {16, 22, 24, 32, 48, 64, 128, 256};

// Output and exit code of a validator run on `arguments`.
QPair<int, QString> runValidator(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {-1, program + QStringLiteral(" did not finish")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// The mean difference of two pictures of the same size, per channel, 0 to 255.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) +
                   qAbs(qBlue(p) - qBlue(q)) + qAbs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * x.width() * x.height());
}

} // namespace

class TestPackageInstall final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installsTheClientAndNothingElse();
    void validatorsAcceptTheFiles();
    void recordsAgreeWithTheClient();
    void themeIconAtEverySize_data();
    void themeIconAtEverySize();

private:
    QString installed(const QString& relative) const { return m_dest.path() + u'/' + relative; }

    QTemporaryDir m_dest;
};

void TestPackageInstall::initTestCase()
{
    QVERIFY(m_dest.isValid());
    const QString failure = installBuild(QStringLiteral(CORVALIN_BUILD_ROOT), m_dest.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestPackageInstall::installsTheClientAndNothingElse()
{
    QStringList expected = {u"usr/bin/corvalin"_s, u"usr/share/applications/"_s + kDesktopId,
                            kMetainfo};
    for (const int size : kIconSizes)
        expected << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/corvalin.png").arg(size);
    expected.sort();
    QStringList files;
    QDirIterator it(m_dest.path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(m_dest.path()).relativeFilePath(it.next());
    files.sort();
    // Neither the demo portal nor the tests, benchmarks or generators.
    QCOMPARE(files, expected);
    QVERIFY(QFileInfo(installed("usr/bin/corvalin")).isExecutable());
}

void TestPackageInstall::validatorsAcceptTheFiles()
{
    const QString entry = installed(u"usr/share/applications/"_s + kDesktopId);
    QCOMPARE(validate(entry), QString());

    const auto [code, out] = runValidator(QStringLiteral("appstreamcli"),
                                          {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                           QStringLiteral("--pedantic"), installed(kMetainfo)});
    QVERIFY2(code == 0, qPrintable(out));
    // The whole tree: the record, the entry it launches and the icon that entry names together.
    const auto [treeCode, treeOut] = runValidator(
        QStringLiteral("appstreamcli"),
        {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), installed("usr")});
    QVERIFY2(treeCode == 0, qPrintable(treeOut));
}

void TestPackageInstall::recordsAgreeWithTheClient()
{
    const QString metainfo = QString::fromUtf8(readBytes(installed(kMetainfo)));
    // The record's release is the version the executable reports.
    static const QRegularExpression release(QStringLiteral("<release version=\"([^\"]+)\""));
    const QString version = fileVersionText(installed("usr/bin/corvalin"));
    QCOMPARE(release.match(metainfo).captured(1), version);
    QCOMPARE(version, QStringLiteral(CORVALIN_PROJECT_VERSION));
    // It launches the entry that the package installs.
    static const QRegularExpression launchable(
        QStringLiteral("<launchable type=\"desktop-id\">([^<]+)</launchable>"));
    QCOMPARE(launchable.match(metainfo).captured(1), kDesktopId);

    // The entry starts the installed client from the PATH and names the theme's icon.
    const QString entry = installed(u"usr/share/applications/"_s + kDesktopId);
    QCOMPARE(parseExec(entryValue(entry, "Exec")),
             std::optional<QStringList>(QStringList{"corvalin"}));
    QCOMPARE(entryValue(entry, "Icon"), QString("corvalin"));
    QCOMPARE(entryValue(entry, "Name"), u"《Corvalin》"_s);
    // The client's notices name this entry (their desktop-entry hint) and, where no installation
    // keeps an icon file, this icon.
    QCOMPARE(clientDesktopFileId() + u".desktop"_s, kDesktopId);
    QCOMPARE(clientIconThemeName(), entryValue(entry, "Icon"));
}

void TestPackageInstall::themeIconAtEverySize_data()
{
    QTest::addColumn<int>("size");
    for (const int size : kIconSizes)
        QTest::addRow("%d pixels", size) << size;
}

void TestPackageInstall::themeIconAtEverySize()
{
    QFETCH(int, size);
    const QStringList bases = {installed("usr/share/icons"), u"/usr/share/icons"_s};
    const QString file = lookupThemeIcon(QStringLiteral("corvalin"), size, bases);
    QVERIFY2(!file.isEmpty(), "the icon theme look-up finds no icon");
    QVERIFY2(file.startsWith(installed("usr/share/icons/")), qPrintable(file));
    QImage icon;
    QVERIFY(icon.load(file, "PNG"));
    // The package has a picture for each size, so the look-up finds the size asked for.
    QCOMPARE(icon.size(), QSize(size, size));
    QVERIFY(icon.hasAlphaChannel());
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);

    // The small sizes are drawn for their own pixel grid, not shrunk from the large picture.
    if (size < 48) {
        QImage large;
        QVERIFY(large.load(installed("usr/share/icons/hicolor/256x256/apps/corvalin.png")));
        const double difference = meanDifference(
            icon, large.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        QVERIFY2(difference > 6.0, qPrintable(QString::number(difference)));
    }
}

QTEST_GUILESS_MAIN(TestPackageInstall)
#include "tst_packageinstall.moc"
