/*
 * Pins down how a command line becomes a LaunchPlan: role, path, window number and game address.
 * Read together, the rows fix the precedence: "-d" with at least one more character beats a
 * trailing "-u", which in turn beats a leading "-u" and a game window. Number and address can be
 * filled in even when the role makes no use of them. Further tests cover the role that follows a
 * failed update, the decimal conversion by itself, and very long input.
 */
#include "app/launchplan.h"
#include "settings/decimal.h"

#include <QTest>

#include <limits>

// Lets Role serve as a column type for addColumn() and QFETCH.
Q_DECLARE_METATYPE(Role)

class TestLaunchPlan final : public QObject
{
    Q_OBJECT

private slots:
    void decide_data();
    void decide();
    void fallbackAfterFailedUpdate_data();
    void fallbackAfterFailedUpdate();
    void decimalConversion_data();
    void decimalConversion();
    void hostileInputTerminates();
};

void TestLaunchPlan::decide_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<Role>("role");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("frameWnd");
    QTest::addColumn<QString>("gameUrl");

    // A null QString compares equal to an empty one, so the rows do not tell "no path" from "empty
    // path"; the role does that.
    const QString none;
    QTest::newRow("empty") << "" << Role::Normal << none << 0 << none;
    QTest::newRow("program path") << "/opt/corvalin/corvalin" << Role::Normal << none << 0 << none;
    QTest::newRow("lone dash") << "-" << Role::Normal << none << 0 << none;
    QTest::newRow("only spaces") << "   " << Role::Normal << none << 0 << none;

    // Update finishing.
    QTest::newRow("-d alone is a normal start") << "-d" << Role::Normal << none << 0 << none;
    // One character after "-d" is enough to make it an update, even though no path is left.
    QTest::newRow("-d and a space: empty path") << "-d " << Role::UpdateFinish << "" << 0 << none;
    QTest::newRow("-d path with spaces")
        << "-d /home/p/a b/corvalin" << Role::UpdateFinish << "/home/p/a b/corvalin" << 0 << none;
    // The third character is skipped whatever it is: X goes, "/p" stays.
    QTest::newRow("-d any separator") << "-dX/p" << Role::UpdateFinish << "/p" << 0 << none;
    QTest::newRow("-d quoted path kept as is")
        << "-d \"/a b/c\"" << Role::UpdateFinish << "\"/a b/c\"" << 0 << none;
    // The path takes the rest of the line, so this "-u" is part of it and asks for no uninstall.
    QTest::newRow("-d before trailing -u")
        << "-d /x -u" << Role::UpdateFinish << "/x -u" << 0 << none;
    QTest::newRow("-d alone beats nothing: -d -u is update")
        << "-d -u" << Role::UpdateFinish << "-u" << 0 << none;

    // Uninstall.
    QTest::newRow("tail -u") << "\"/opt/c/corvalin\" -u" << Role::UninstallRequest << none << 0
                             << none;
    // Both the head and the tail form would fit here; the tail form wins, so no path is expected.
    QTest::newRow("-u alone is a request") << "-u" << Role::UninstallRequest << none << 0 << none;
    // The tail form is decided first and "/x" is dropped.
    QTest::newRow("tail -u before head -u")
        << "-u /x -u" << Role::UninstallRequest << none << 0 << none;
    QTest::newRow("head -u path") << "-u /home/p/.local/share/tervoxcorval/corval/corvalin"
                                  << Role::UninstallRun
                                  << "/home/p/.local/share/tervoxcorval/corval/corvalin" << 0
                                  << none;
    QTest::newRow("head -u path with spaces")
        << "-u /tmp/a b/corvalin" << Role::UninstallRun << "/tmp/a b/corvalin" << 0 << none;
    // The closing blank keeps the line from ending in "-u", so this is the head form with an empty
    // path.
    QTest::newRow("-u and a space") << "-u " << Role::UninstallRun << "" << 0 << none;

    // Case sensitivity.
    QTest::newRow("-D") << "-D /x" << Role::Normal << none << 0 << none;
    QTest::newRow("-U head") << "-U /x" << Role::Normal << none << 0 << none;
    QTest::newRow("-U tail") << "corvalin -U" << Role::Normal << none << 0 << none;
    // The misspelt switch leaves the number at 0 and so the role at Normal, yet the address is
    // still read.
    QTest::newRow("-FrameWnd=") << "c -FrameWnd=5 -gameurl=http://g/" << Role::Normal << none << 0
                                << "http://g/";

    // Game window.
    QTest::newRow("game window") << "corvalin -frameWnd=4194305 -gameurl=http://g/play?a=1"
                                 << Role::GameWindow << none << 4194305 << "http://g/play?a=1";
    // The address reaches to the end of the line, its last blank included.
    QTest::newRow("address with spaces") << "c -frameWnd=7 -gameurl=http://g/a b c "
                                         << Role::GameWindow << none << 7 << "http://g/a b c ";
    // The number counts only when a space follows it, so 123 at the end of the line gives 0.
    QTest::newRow("no space after the number")
        << "c -frameWnd=123" << Role::Normal << none << 0 << none;
    QTest::newRow("no space, address glued")
        << "c -frameWnd=123-gameurl=http://g/" << Role::Normal << none << 0 << "http://g/";
    QTest::newRow("window number 0")
        << "c -frameWnd=0 -gameurl=http://g/" << Role::Normal << none << 0 << "http://g/";
    // Once a number is found, the address is looked for only behind it. The one in front is
    // missed, but 5 alone makes a game window.
    QTest::newRow("address before the number")
        << "c -gameurl=http://g/ -frameWnd=5 " << Role::GameWindow << none << 5 << "";
    QTest::newRow("leading blanks and sign")
        << "c -frameWnd=\t+42 -gameurl=u" << Role::GameWindow << none << 42 << "u";
    // Only 0 means "no window"; a negative number is kept.
    QTest::newRow("negative number")
        << "c -frameWnd=-3 -gameurl=u" << Role::GameWindow << none << -3 << "u";
    QTest::newRow("digits then letters")
        << "c -frameWnd=12ab -gameurl=u" << Role::GameWindow << none << 12 << "u";
    QTest::newRow("non-digits") << "c -frameWnd=abc -gameurl=u" << Role::Normal << none << 0 << "u";
    QTest::newRow("first -frameWnd= counts")
        << "c -frameWnd=9 -frameWnd=8 -gameurl=u" << Role::GameWindow << none << 9 << "u";
    // The stray "x" is skipped, and the second switch becomes part of the first one's address.
    QTest::newRow("first -gameurl= after the number")
        << "c -frameWnd=9 x -gameurl=a -gameurl=b" << Role::GameWindow << none << 9
        << "a -gameurl=b";
    // The final "-u" belongs to the address, but the line ends in it, and that decides the role.
    // Number and address are still filled in.
    QTest::newRow("game window with tail -u is a request")
        << "c -frameWnd=9 -gameurl=http://g/-u" << Role::UninstallRequest << none << 9
        << "http://g/-u";
}

void TestLaunchPlan::decide()
{
    QFETCH(QString, commandLine);
    QFETCH(Role, role);
    QFETCH(QString, path);
    QFETCH(int, frameWnd);
    QFETCH(QString, gameUrl);

    const LaunchPlan plan = decideLaunchPlan(commandLine);
    QCOMPARE(plan.role, role);
    QCOMPARE(plan.path, path);
    QCOMPARE(plan.frameWnd, frameWnd);
    QCOMPARE(plan.gameUrl, gameUrl);
}

void TestLaunchPlan::fallbackAfterFailedUpdate_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<Role>("fallback");

    QTest::newRow("plain path") << "-d /x" << Role::Normal;
    // The update owns everything after "-d ", and fallbackRole() still finds window 5 in it.
    QTest::newRow("game window in the path") << "-d /x -frameWnd=5 -gameurl=u" << Role::GameWindow;
}

void TestLaunchPlan::fallbackAfterFailedUpdate()
{
    QFETCH(QString, commandLine);
    QFETCH(Role, fallback);
    const LaunchPlan plan = decideLaunchPlan(commandLine);
    QCOMPARE(plan.role, Role::UpdateFinish);
    QCOMPARE(plan.fallbackRole(), fallback);
}

void TestLaunchPlan::decimalConversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");

    QTest::newRow("empty") << "" << 0;
    QTest::newRow("digits") << "0123" << 123;
    // These are the six characters that C's isspace() accepts in the default locale.
    QTest::newRow("blanks") << " \t\r\n\v\f7" << 7;
    QTest::newRow("plus") << "+8" << 8;
    QTest::newRow("minus") << "-8" << -8;
    // One sign at most is taken, and a digit has to follow it directly.
    QTest::newRow("two signs") << "+-8" << 0;
    QTest::newRow("blank after sign") << "- 8" << 0;
    QTest::newRow("stops at non-digit") << "12x3" << 12;
    // QChar::isDigit() would accept these, so the conversion has to compare with '0' to '9'
    // itself.
    QTest::newRow("full-width digits are not digits") << "１２" << 0;
    QTest::newRow("max") << "2147483647" << std::numeric_limits<int>::max();
    // More digits than 64 bits can hold, so clamping a wider sum at the end would not do.
    QTest::newRow("overflow clamps")
        << "99999999999999999999999" << std::numeric_limits<int>::max();
    // Its magnitude is one above the int maximum, so it must not be clamped as a positive number
    // before the sign is applied.
    QTest::newRow("min") << "-2147483648" << std::numeric_limits<int>::min();
    QTest::newRow("underflow clamps") << "-2147483649" << std::numeric_limits<int>::min();
}

void TestLaunchPlan::decimalConversion()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(toDecimalInt(text), value);
}

void TestLaunchPlan::hostileInputTerminates()
{
    // A megabyte of each shape, decided in well under the test's time limit.
    const int n = 1024 * 1024;
    QCOMPARE(decideLaunchPlan(QString(n, u'-')).role, Role::Normal);
    QCOMPARE(decideLaunchPlan(QString(n, u' ')).role, Role::Normal);
    // A million nines have to clamp to the maximum; a sum that wrapped round could end at any
    // number, 0 included.
    QCOMPARE(decideLaunchPlan(QStringLiteral("c -frameWnd=") + QString(n, u'9') +
                              QStringLiteral(" -gameurl=x"))
                 .frameWnd,
             std::numeric_limits<int>::max());
    QString replacement(n, QChar(0xFFFD));
    QCOMPARE(decideLaunchPlan(replacement).role, Role::Normal);
    // High surrogates without their partners are not valid UTF-16; the "-u" behind them must still
    // be found.
    QString surrogates(n, QChar(0xD800));
    QCOMPARE(decideLaunchPlan(surrogates + QStringLiteral("-u")).role, Role::UninstallRequest);
}

// Nothing here needs a window system, so a QCoreApplication does.
QTEST_GUILESS_MAIN(TestLaunchPlan)
#include "tst_launchplan.moc"
