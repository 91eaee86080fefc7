// Saving a screenshot: its folder and names, never over an earlier file, never a partial one, and
// what the player is told when the folder or the disk cannot take it.
#include "mainwnd/screenshot.h"
#include "platform/newfile.h"
#include "res/strings.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using Screenshot::Failure;

namespace {

const QDateTime kWhen(QDate(2026, 12, 31), QTime(23, 5, 9));

QImage picture()
{
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(QColor(0x12, 0x0e, 0x0a));
    QPainter p(&image);
    p.fillRect(10, 10, 20, 8, QColor(0xf0, 0xcf, 0x7a));
    return image;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestScreenshotSave final : public QObject
{
    Q_OBJECT

private slots:
    void folderAndNames();
    void neverOverAnEarlierFile();
    void shotsAtOnceGetNamesOfTheirOwn();
    void failures_data();
    void failures();
};

void TestScreenshotSave::folderAndNames()
{
    TestHome home;
    QCOMPARE(Screenshot::folder(), home.path() + QStringLiteral("/Pictures/Corvalin"));
    QVERIFY(writeFile(home.configHome() + QStringLiteral("/user-dirs.dirs"),
                      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"));
    QCOMPARE(Screenshot::folder(), home.path() + QStringLiteral("/Bilder/Corvalin"));

    QCOMPARE(Screenshot::fileName(kWhen, 1), QStringLiteral("Corvalin_2026-12-31_23-05-09.png"));
    QCOMPARE(Screenshot::fileName(kWhen, 2), QStringLiteral("Corvalin_2026-12-31_23-05-09_2.png"));
    QCOMPARE(Screenshot::fileName(kWhen.addSecs(1), 1),
             QStringLiteral("Corvalin_2026-12-31_23-05-10.png"));
}

void TestScreenshotSave::neverOverAnEarlierFile()
{
    TestHome home;
    const QString folder = home.path() + QStringLiteral("/Pictures/Corvalin");
    const QImage image = picture();

    // The folder is made, with the folders above it.
    const Screenshot::SaveResult first = Screenshot::savePng(image, folder, kWhen);
    QVERIFY(first.ok());
    QCOMPARE(*first, folder + u'/' + Screenshot::fileName(kWhen, 1));
    QCOMPARE(QImage(*first, "PNG").convertToFormat(QImage::Format_RGB32), image);
    QCOMPARE(Screenshot::noticeText(first, folder), Texts::screenshotSaved(*first));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(*first).constData(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QCOMPARE(st.st_mode & 0777, 0644 & ~mask);

    // Names that are taken, by a shot or by anything else, are skipped and stay as they were.
    const QString third = folder + u'/' + Screenshot::fileName(kWhen, 3);
    QVERIFY(writeFile(third, "the player's own file"));
    const QByteArray firstBytes = readFile(*first);
    const Screenshot::SaveResult second = Screenshot::savePng(image, folder, kWhen);
    QCOMPARE(*second, folder + u'/' + Screenshot::fileName(kWhen, 2));
    const Screenshot::SaveResult fourth = Screenshot::savePng(image, folder, kWhen);
    QVERIFY(fourth.ok());
    QCOMPARE(*fourth, folder + u'/' + Screenshot::fileName(kWhen, 4));
    QCOMPARE(readFile(*first), firstBytes);
    QCOMPARE(readFile(third), QByteArray("the player's own file"));
    QCOMPARE(entriesOf(folder).size(), 4);

    // The same below the screenshot's own names.
    QCOMPARE(Platform::writeNewFile(third, "other").error().kind, EEXIST);
    QCOMPARE(readFile(third), QByteArray("the player's own file"));
    QCOMPARE(entriesOf(folder).size(), 4);
}

void TestScreenshotSave::shotsAtOnceGetNamesOfTheirOwn()
{
    TestHome home;
    const QString folder = home.path() + QStringLiteral("/Pictures/Corvalin");
    const QImage image = picture();
    constexpr int kShots = 8;
    QList<std::optional<Screenshot::SaveResult>> results(kShots);
    QList<QThread*> threads;
    for (int i = 0; i < kShots; ++i) {
        threads << QThread::create(
            [&, i] { results[i] = Screenshot::savePng(image, folder, kWhen); });
    }
    for (QThread* thread : threads)
        thread->start();
    QSet<QString> paths;
    for (QThread* thread : threads) {
        QVERIFY(thread->wait(30000));
        delete thread;
    }
    for (const std::optional<Screenshot::SaveResult>& result : results) {
        QVERIFY(result && result->ok());
        QCOMPARE(QImage(result->value(), "PNG").convertToFormat(QImage::Format_RGB32), image);
        paths.insert(result->value());
    }
    QCOMPARE(paths.size(), kShots);
    QCOMPARE(entriesOf(folder).size(), kShots);
}

void TestScreenshotSave::failures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<Failure>("outcome");

    // Each binds root as well as any user, but for the read-only folder.
    QTest::newRow("a file where the folder goes") << "file" << Failure::FolderUnwritable;
    QTest::newRow("a file where the pictures folder goes")
        << "parent file" << Failure::FolderUnwritable;
    QTest::newRow("read-only folder") << "read-only" << Failure::FolderUnwritable;
    QTest::newRow("full disk") << "full" << Failure::DiskFull;
    QTest::newRow("full disk, folder still to make") << "full, no folder" << Failure::DiskFull;
    QTest::newRow("no picture") << "null image" << Failure::Failed;
    QTest::newRow("no pictures folder") << "no folder" << Failure::Failed;
}

void TestScreenshotSave::failures()
{
    QFETCH(QString, setup);
    QFETCH(Failure, outcome);
    TestHome home;
    const QString pictures = home.path() + QStringLiteral("/Pictures");
    QString folder = pictures + QStringLiteral("/Corvalin");
    QImage image = picture();
    QVERIFY(QDir().mkpath(pictures));
    bool mounted = false;
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), pictures});
    });

    if (setup == QLatin1String("file")) {
        QVERIFY(writeFile(folder, "x"));
    } else if (setup == QLatin1String("parent file")) {
        QVERIFY(QDir(pictures).removeRecursively());
        QVERIFY(writeFile(pictures, "x"));
    } else if (setup == QLatin1String("read-only")) {
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else if (setup.startsWith(QLatin1String("full"))) {
        if (::geteuid() != 0)
            QSKIP("mounting a full file system needs root");
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=64k,nr_inodes=16"), QStringLiteral("tmpfs"),
                               pictures}) != 0)
            QSKIP("no tmpfs can be mounted here");
        mounted = true;
        const bool withFolder = setup == QLatin1String("full");
        if (withFolder)
            QVERIFY(QDir().mkpath(folder));
        QFile filler(pictures + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        // Without the folder, the last inodes go too: it cannot be made either.
        for (int i = 0; !withFolder && QDir(pictures).mkdir(QString::number(i)); ++i) {
        }
    } else if (setup == QLatin1String("null image")) {
        image = QImage();
    } else if (setup == QLatin1String("no folder")) {
        folder.clear();
    }
    const QStringList picturesBefore = entriesOf(pictures);
    const QStringList folderBefore = entriesOf(folder);

    const Screenshot::SaveResult result = Screenshot::savePng(image, folder, kWhen);
    QVERIFY(!result.ok());
    QCOMPARE(result.error().kind, outcome);
    // Nothing was written, not even a temporary file.
    QCOMPARE(entriesOf(pictures), picturesBefore);
    QCOMPARE(entriesOf(folder), folderBefore);

    switch (outcome) {
    case Failure::FolderUnwritable:
        QCOMPARE(Screenshot::noticeText(result, folder), Texts::screenshotFolderUnwritable(folder));
        break;
    case Failure::DiskFull:
        QCOMPARE(Screenshot::noticeText(result, folder), Texts::screenshotDiskFull());
        break;
    default:
        QCOMPARE(Screenshot::noticeText(result, folder), Texts::screenshotFailed());
    }
    if (setup == QLatin1String("read-only"))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QTEST_GUILESS_MAIN(TestScreenshotSave)
#include "tst_screenshotsave.moc"
