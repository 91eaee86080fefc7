#include "update/md5.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestMd5 final : public QObject
{
    Q_OBJECT

private slots:
    void digest_data();
    void digest();
    void unreadableGivesEmpty();

private:
    QTemporaryDir m_dir;
};

void TestMd5::digest_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    // Test suite of RFC 1321, appendix A.5.
    QTest::newRow("empty") << QByteArray("") << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("abc") << QByteArray("abc") << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                              << QStringLiteral("c3fcd3d76192e4007dfb496cca67e13b");
    QTest::newRow("digits") << QByteArray("1234567890").repeated(8)
                            << QStringLiteral("57edf4a22be3c955ac49da2e2107b67a");
    // Larger than any read block, with a tail that does not fill one.
    QByteArray large(5 * 1024 * 1024 + 7, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 131) >> 3);
    QTest::newRow("several blocks")
        << large
        << QString::fromLatin1(QCryptographicHash::hash(large, QCryptographicHash::Md5).toHex());
}

void TestMd5::digest()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), content.size());
    f.close();
    QCOMPARE(computeFileMd5(path), expected);
}

void TestMd5::unreadableGivesEmpty()
{
    QCOMPARE(computeFileMd5(m_dir.filePath(QStringLiteral("missing"))), QString());
    QCOMPARE(computeFileMd5(QString()), QString());
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    QCOMPARE(computeFileMd5(m_dir.filePath(QStringLiteral("folder"))), QString());
}

QTEST_GUILESS_MAIN(TestMd5)
#include "tst_md5.moc"
