#include "browsertest.h"
#include "platform/urlopener.h"

#include <QTest>

// The external-browser gate: only http and https reach the desktop's opener, as one argument.
class TestUrlOpener final : public QObject
{
    Q_OBJECT

private slots:
    void gate_data();
    void gate();
};

void TestUrlOpener::gate_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expectedArgument"); // empty: the opener must not start

    QTest::newRow("http") << "http://127.0.0.1:8080/pc/forum.phtml?a=1&b=2"
                          << "http://127.0.0.1:8080/pc/forum.phtml?a=1&b=2";
    QTest::newRow("https") << "https://example.com/news"
                           << "https://example.com/news";
    QTest::newRow("scheme in capitals") << "HTTPS://example.com/"
                                        << "https://example.com/";
    QTest::newRow("spaces and quotes stay one argument")
        << "http://example.com/a b?q=\"x\";rm -rf ~"
        << "http://example.com/a%20b?q=%22x%22;rm%20-rf%20~";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    QTest::newRow("ftp") << "ftp://example.com/x"
                         << "";
    QTest::newRow("data") << "data:text/html,<b>x</b>"
                          << "";
    QTest::newRow("no host") << "http:relative/path"
                             << "";
    QTest::newRow("option-like") << "--help"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestUrlOpener::gate()
{
    QFETCH(QString, url);
    QFETCH(QString, expectedArgument);

    RecordingOpener opener;
    const bool started = Platform::openUrlExternally(url);
    QCOMPARE(started, !expectedArgument.isEmpty());
    QCOMPARE(Platform::isExternallyOpenable(url), !expectedArgument.isEmpty());
    if (started) {
        QTRY_COMPARE_WITH_TIMEOUT(opener.calls().size(), 1, 10000);
        QCOMPARE(opener.calls().first(), QStringLiteral("1|") + expectedArgument);
    } else {
        // A refused address starts nothing at all; a probe that is let through proves the
        // recorder works, and it must be the only call.
        QVERIFY(Platform::openUrlExternally(QStringLiteral("http://127.0.0.1/probe")));
        QTRY_COMPARE_WITH_TIMEOUT(opener.calls().size(), 1, 10000);
        QCOMPARE(opener.calls().first(), QStringLiteral("1|http://127.0.0.1/probe"));
    }
}

QTEST_GUILESS_MAIN(TestUrlOpener)
#include "tst_urlopener.moc"
