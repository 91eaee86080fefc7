// The rules for the client's categories as a test process changes them, with a category that was
// made and used before the output was installed (as a layer's may be, before a test watches it).
#include "platform/debugsink.h"

#include <QLoggingCategory>
#include <QTest>

namespace {

Q_LOGGING_CATEGORY(lcEarly, "corvalin.early", QtWarningMsg)

} // namespace

class TestDebugOutput final : public QObject
{
    Q_OBJECT

private slots:
    void categoryMadeBeforeTheHandler();
    void rulesChangedAtRunTime_data();
    void rulesChangedAtRunTime();
    void cleanupTestCase();

private:
    QStringList m_lines;
};

void TestDebugOutput::categoryMadeBeforeTheHandler()
{
    QLoggingCategory::setFilterRules(QStringLiteral("corvalin.debug=true"));
    qCDebug(lcEarly).noquote() << QStringLiteral("before the handler");
    Platform::setDebugObserver([this](const QString& line) { m_lines << line; });
    QVERIFY(lcEarly().isDebugEnabled());
    qCDebug(lcEarly).noquote() << QStringLiteral("单击事件:http://127.0.0.1/a b");
    QCOMPARE(m_lines, QStringList{QStringLiteral("单击事件:http://127.0.0.1/a b\r\n")});
}

void TestDebugOutput::rulesChangedAtRunTime_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("debugOn");

    QTest::newRow("no rule") << QString() << false;
    QTest::newRow("every layer") << QStringLiteral("corvalin.debug=true") << true;
    QTest::newRow("this layer") << QStringLiteral("corvalin.early.debug=true") << true;
    QTest::newRow("another layer") << QStringLiteral("corvalin.web.debug=true") << false;
    QTest::newRow("every layer, then none")
        << QStringLiteral("corvalin.debug=true\ncorvalin.debug=false") << false;
}

void TestDebugOutput::rulesChangedAtRunTime()
{
    QFETCH(QString, rules);
    QFETCH(bool, debugOn);

    QLoggingCategory::setFilterRules(rules);
    m_lines.clear();
    const QString debugLine = QStringLiteral("*******第二次查找缓存:未找到缓存。************");
    qCDebug(lcEarly).noquote() << debugLine;
    // Warnings are written whatever the debug rules say; one follows the debug line either way.
    qCWarning(lcEarly).noquote() << QStringLiteral("warning ");
    QStringList expected;
    if (debugOn)
        expected << debugLine + QStringLiteral("\r\n");
    expected << QStringLiteral("warning \r\n");
    QCOMPARE(m_lines, expected);
}

void TestDebugOutput::cleanupTestCase()
{
    Platform::setDebugObserver({});
    QLoggingCategory::setFilterRules(QString());
}

QTEST_GUILESS_MAIN(TestDebugOutput)
#include "tst_debugoutput.moc"
