/*
 * Runs deleteFolderContents on real folder trees built under temporary folders and checks what is
 * left, what it returns and what it logs. Some tests put a second folder, the canary, beside the
 * cache and link to it, then check that the canary is unchanged. Log lines reach m_lines through a
 * debug observer that initTestCase installs for the whole run, while cleanup empties the list
 * after each test. linksSwappedInDuringCleaning replaces that observer for a while and calls
 * initTestCase again to restore it.
 */
#include "cache/deletefolder.h"
#include "platform/debugsink.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TestDeleteFolder final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void keepsDesktopIniEverywhere();
    void removesLinksWithoutFollowing();
    void hardLinkedFilesKeepTheirMode();
    void linksSwappedInDuringCleaning();
    void logLines();
    void missingFolder();
    void twoCleaningsAtOnce();

private:
    QStringList m_lines;
    // Guards m_lines, since twoCleaningsAtOnce runs cleanings that log on two threads.
    QMutex m_mutex;
};

void TestDeleteFolder::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("corvalin.debug=true"));
    Platform::setDebugObserver([this](const QString& line) {
        QMutexLocker lock(&m_mutex);
        m_lines << line;
    });
}

void TestDeleteFolder::cleanup()
{
    // logLines and missingFolder compare the whole list, so a line left by an earlier test would
    // fail them.
    m_lines.clear();
}

void TestDeleteFolder::keepsDesktopIniEverywhere()
{
    QTemporaryDir tmp;
    const QString cache = tmp.filePath(QStringLiteral("Cache"));
    QVERIFY(writeBytes(cache + QStringLiteral("/desktop.ini"), "x"));
    QVERIFY(writeBytes(cache + QStringLiteral("/a.js"), "x"));
    QVERIFY(writeBytes(cache + QStringLiteral("/keep/DESKTOP.INI"), "x"));
    QVERIFY(writeBytes(cache + QStringLiteral("/keep/b.png"), "x"));
    QVERIFY(writeBytes(cache + QStringLiteral("/deep/er/est/c.bin"), "x"));
    QVERIFY(writeBytes(cache + QStringLiteral("/ro/readonly.dat"), "x"));
    QFile::setPermissions(cache + QStringLiteral("/ro/readonly.dat"), QFile::ReadOwner);
    // Removing a name takes write permission on the folder that holds it, so the cleaning has to
    // get past the mode of ro and not just that of the file. This mode is set last, once the file
    // is in place.
    QFile::setPermissions(cache + QStringLiteral("/ro"), QFile::ReadOwner | QFile::ExeOwner);

    QVERIFY(deleteFolderContents(cache));
    // keep outlives b.png because DESKTOP.INI, recognised in capitals too, still lies in it. The
    // deep/er/est chain and ro end up empty and go with their files.
    QCOMPARE(fileTree(cache), (QStringList{QStringLiteral("desktop.ini"), QStringLiteral("keep"),
                                           QStringLiteral("keep/DESKTOP.INI")}));
}

void TestDeleteFolder::removesLinksWithoutFollowing()
{
    QTemporaryDir tmp;
    const QString cache = tmp.filePath(QStringLiteral("Cache"));
    const QString canary = tmp.filePath(QStringLiteral("canary"));
    QVERIFY(writeBytes(canary + QStringLiteral("/precious.txt"), "x"));
    QVERIFY(writeBytes(cache + QStringLiteral("/x"), "x"));
    QVERIFY(QFile::link(canary, cache + QStringLiteral("/dirlink")));
    QVERIFY(
        QFile::link(canary + QStringLiteral("/precious.txt"), cache + QStringLiteral("/filelink")));
    // QFile::exists follows links and reports false for this one, so a cleaning that asked it
    // first would leave the link behind.
    QVERIFY(
        QFile::link(tmp.filePath(QStringLiteral("nowhere")), cache + QStringLiteral("/dangling")));

    QVERIFY(deleteFolderContents(cache));
    QCOMPARE(fileTree(cache), QStringList());
    QCOMPARE(fileTree(canary), QStringList{QStringLiteral("precious.txt")});
}

void TestDeleteFolder::hardLinkedFilesKeepTheirMode()
{
    QTemporaryDir tmp;
    const QString cache = tmp.filePath(QStringLiteral("Cache"));
    const QString canary = tmp.filePath(QStringLiteral("canary"));
    // The user's files, read-only or not, each with a second name in the cache (a hard link:
    // the same file, mode included).
    const QList<std::pair<QString, QFile::Permissions>> files = {
        {QStringLiteral("read-only.txt"), QFile::ReadOwner | QFile::ReadGroup},
        {QStringLiteral("owner-read.key"), QFile::ReadOwner},
        {QStringLiteral("program"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther},
        {QStringLiteral("writable.txt"), QFile::ReadOwner | QFile::WriteOwner}};
    // Still writable here, because the loop below has to create links in it; the write permission
    // is taken away afterwards.
    QDir().mkpath(cache + QStringLiteral("/ro"));
    for (const auto& [name, permissions] : files) {
        QVERIFY(writeBytes(canary + u'/' + name, "the user's " + name.toUtf8()));
        QVERIFY(QFile::setPermissions(canary + u'/' + name, permissions));
        // QFile::link makes symbolic links, so a hard link needs the POSIX call.
        QVERIFY(::link(QFile::encodeName(canary + u'/' + name).constData(),
                       QFile::encodeName(cache + u'/' + name).constData()) == 0);
        QVERIFY(::link(QFile::encodeName(canary + u'/' + name).constData(),
                       QFile::encodeName(cache + QStringLiteral("/ro/") + name).constData()) == 0);
    }
    // A read-only folder of the cache's own is still emptied.
    QVERIFY(
        QFile::setPermissions(cache + QStringLiteral("/ro"), QFile::ReadOwner | QFile::ExeOwner));
    // Gives one string per file with name, octal mode and content, read through the canary's name.
    // For writable.txt, owner read and write give "writable.txt 600 the user's writable.txt". The
    // mask 07777 drops the file type bits and keeps the permissions.
    const auto fingerprint = [&] {
        QStringList out;
        for (const auto& [name, permissions] : files) {
            QFile file(canary + u'/' + name);
            struct stat st;
            ::stat(QFile::encodeName(file.fileName()).constData(), &st);
            out << name + QStringLiteral(" %1 ").arg(st.st_mode & 07777, 0, 8) +
                       QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
        }
        return out;
    };
    const QStringList before = fingerprint();

    QVERIFY(deleteFolderContents(cache));
    QCOMPARE(fileTree(cache), QStringList());
    // Both names lead to one inode. A chmod made through the cache's name to ease the deletion
    // would show here as a different mode, even though the cache's name is gone.
    QCOMPARE(fingerprint(), before);
}

void TestDeleteFolder::linksSwappedInDuringCleaning()
{
    QTemporaryDir tmp;
    const QString cache = tmp.filePath(QStringLiteral("Cache"));
    const QString canary = tmp.filePath(QStringLiteral("canary"));
    QVERIFY(writeBytes(canary + QStringLiteral("/precious.txt"), "x"));
    for (int i = 0; i < 40; ++i)
        QVERIFY(writeBytes(cache + QStringLiteral("/d%1/f").arg(i), "x"));

    // At the first deletion, every subfolder not cleaned yet becomes a link to the canary.
    bool swapped = false;
    Platform::setDebugObserver([&](const QString& line) {
        // A file is logged by its bare name and a folder by its full path, so this line matches
        // only a file called f. The flag lets the swap happen once, although up to 40 such lines
        // may come.
        if (swapped || line != QStringLiteral("开始清理f文件夹\r\n"))
            return;
        swapped = true;
        for (int i = 0; i < 40; ++i) {
            const QString d = cache + QStringLiteral("/d%1").arg(i);
            // A folder whose f is already gone is left alone. The rename comes first because the
            // link needs the folder's name to be free; the moved folder lands beside the cache,
            // outside the tree being cleaned.
            if (QFile::exists(d + QStringLiteral("/f")) &&
                QDir().rename(d, tmp.filePath(QStringLiteral("moved%1").arg(i)))) {
                QFile::link(canary, d);
            }
        }
    });
    QVERIFY(deleteFolderContents(cache));
    // The observer above refers to this function's locals and must not outlive them, so the one
    // that fills m_lines is put back for the later tests.
    initTestCase();
    // Without this check the test would also pass if the expected log line never came and no
    // folder was swapped.
    QVERIFY(swapped);
    QCOMPARE(fileTree(canary), QStringList{QStringLiteral("precious.txt")});
    // The swapped-in links are removed themselves, while the file behind them stays.
    QCOMPARE(fileTree(cache), QStringList());
}

void TestDeleteFolder::logLines()
{
    QTemporaryDir tmp;
    const QString cache = tmp.filePath(QStringLiteral("Cache"));
    // The name carries a "%2" of its own, which must come out of the log unchanged rather than be
    // taken for a placeholder.
    QVERIFY(writeBytes(cache + QStringLiteral("/sub/odd %2 name.js"), "x"));
    QVERIFY(deleteFolderContents(cache));
    // Each folder is logged before its contents, with its path, and the file with its name alone.
    QCOMPARE(m_lines, (QStringList{QStringLiteral("开始清理%1文件夹\r\n").arg(cache),
                                   QStringLiteral("开始清理%1/sub文件夹\r\n").arg(cache),
                                   QStringLiteral("开始清理odd %2 name.js文件夹\r\n")}));
}

void TestDeleteFolder::missingFolder()
{
    QTemporaryDir tmp;
    const QString missing = tmp.filePath(QStringLiteral("none"));
    // The result is false for a folder that does not exist, yet the line announcing its cleaning
    // is still logged.
    QVERIFY(!deleteFolderContents(missing));
    QCOMPARE(m_lines, QStringList{QStringLiteral("开始清理%1文件夹\r\n").arg(missing)});
}

void TestDeleteFolder::twoCleaningsAtOnce()
{
    QTemporaryDir tmp;
    const QString cache = tmp.filePath(QStringLiteral("Cache"));
    for (int d = 0; d < 20; ++d) {
        for (int f = 0; f < 50; ++f)
            QVERIFY(writeBytes(cache + QStringLiteral("/d%1/e/f%2").arg(d).arg(f), "x"));
        QVERIFY(writeBytes(cache + QStringLiteral("/d%1/desktop.ini").arg(d), "x"));
    }
    // Each finds what the other left; neither stops at what the other already took.
    bool otherListed = false;
    // The thread writes otherListed, so it is read only after the join.
    std::thread other([&] { otherListed = deleteFolderContents(cache); });
    QVERIFY(deleteFolderContents(cache));
    other.join();
    QVERIFY(otherListed);
    QStringList expected;
    for (int d = 0; d < 20; ++d)
        expected << QStringLiteral("d%1").arg(d) << QStringLiteral("d%1/desktop.ini").arg(d);
    // The loop adds names in numeric order, but the comparison needs text order: "d1",
    // "d1/desktop.ini", "d10", since '/' sorts before '0'. The e folders are absent because
    // emptying them removes them, while desktop.ini keeps each d folder.
    expected.sort();
    QCOMPARE(fileTree(cache), expected);
}

QTEST_GUILESS_MAIN(TestDeleteFolder)
#include "tst_deletefolder.moc"
