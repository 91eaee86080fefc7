/*
 * Checks how three key settings chosen by the player become the client's key bindings, and how the
 * page zoom moves along its steps. Slots ending in _data fill a table, and Qt Test runs the slot
 * of the same base name once per row; frameKeys() has no table and holds its cases itself. The
 * binding tests pass the boss key, full-screen and screenshot settings to KeyBindings::fromNames
 * in that order, then ask the result for commands, keys or names. commands() also listens to the
 * debug output during that call, to tell a refused setting from an accepted one.
 */
#include "mainwnd/keybindings.h"
#include "mainwnd/pagezoom.h"
#include "platform/debugsink.h"

#include <QTest>

// Lets an optional command travel as a table column, which Qt Test stores and fetches by metatype.
Q_DECLARE_METATYPE(std::optional<HotKey>)

class TestKeyBindings final : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void names_data();
    void names();
    void zoomSteps_data();
    void zoomSteps();
    void frameKeys();
};

void TestKeyBindings::commands_data()
{
    QTest::addColumn<QString>("screentoggle");
    QTest::addColumn<QString>("fullscreen");
    QTest::addColumn<QString>("screenshots");
    QTest::addColumn<QKeyCombination>("pressed");
    QTest::addColumn<std::optional<HotKey>>("command");
    QTest::addColumn<bool>("saysWhy"); // a debug line names a refused setting

    const QString f10 = QStringLiteral("F10"), f11 = QStringLiteral("F11"),
                  shot = QStringLiteral("Ctrl+Shift+A");
    // Takes the key first and the modifiers second, the reverse of QKeyCombination's constructor,
    // so a row without modifiers needs only the key.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return QKeyCombination(m, k);
    };
    // An empty optional: the pressed key belongs to no command and is left to the page.
    const std::optional<HotKey> none;
    // Values are streamed in the order of the columns above: three settings, the key pressed, the
    // command expected, whether a debug line is due.
    QTest::newRow("defaults: F10")
        << f10 << f11 << shot << key(Qt::Key_F10) << std::optional(HotKey::BossKey) << false;
    QTest::newRow("defaults: F11")
        << f10 << f11 << shot << key(Qt::Key_F11) << std::optional(HotKey::FullScreen) << false;
    QTest::newRow("defaults: Ctrl+Shift+A")
        << f10 << f11 << shot << key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier)
        << std::optional(HotKey::Screenshot) << false;
    QTest::newRow("F5 refreshes") << f10 << f11 << shot << key(Qt::Key_F5)
                                  << std::optional(HotKey::Refresh) << false;
    // The keypad modifier is ignored when a key is looked up, but Shift in the next row is not: it
    // makes F10 a different key.
    QTest::newRow("F5 on the keypad") << f10 << f11 << shot << key(Qt::Key_F5, Qt::KeypadModifier)
                                      << std::optional(HotKey::Refresh) << false;
    QTest::newRow("Shift+F10 is not the boss key")
        << f10 << f11 << shot << key(Qt::Key_F10, Qt::ShiftModifier) << none << false;
    // Zooming in accepts both = and +, with or without Shift for +, because many layouts put the
    // two signs on one key.
    QTest::newRow("Ctrl+=") << f10 << f11 << shot << key(Qt::Key_Equal, Qt::ControlModifier)
                            << std::optional(HotKey::ZoomIn) << false;
    QTest::newRow("Ctrl++ with Shift")
        << f10 << f11 << shot << key(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier)
        << std::optional(HotKey::ZoomIn) << false;
    QTest::newRow("Ctrl++ on the keypad")
        << f10 << f11 << shot << key(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier)
        << std::optional(HotKey::ZoomIn) << false;
    QTest::newRow("Ctrl+-") << f10 << f11 << shot << key(Qt::Key_Minus, Qt::ControlModifier)
                            << std::optional(HotKey::ZoomOut) << false;
    QTest::newRow("Ctrl+0") << f10 << f11 << shot << key(Qt::Key_0, Qt::ControlModifier)
                            << std::optional(HotKey::ZoomReset) << false;
    QTest::newRow("a bare = is the game's")
        << f10 << f11 << shot << key(Qt::Key_Equal) << none << false;

    QTest::newRow("chosen: F9") << QStringLiteral("F9") << QStringLiteral("Ctrl+F") << shot
                                << key(Qt::Key_F9) << std::optional(HotKey::BossKey) << false;
    // A command that moves to another key gives up its default: F10 then does nothing.
    QTest::newRow("chosen: F10 is free") << QStringLiteral("F9") << QStringLiteral("Ctrl+F") << shot
                                         << key(Qt::Key_F10) << none << false;
    QTest::newRow("chosen: Ctrl+F")
        << QStringLiteral("F9") << QStringLiteral("Ctrl+F") << shot
        << key(Qt::Key_F, Qt::ControlModifier) << std::optional(HotKey::FullScreen) << false;
    QTest::newRow("chosen with blanks") << QStringLiteral(" F9 ") << f11 << shot << key(Qt::Key_F9)
                                        << std::optional(HotKey::BossKey) << false;

    // A refused setting shows in two ways, so it gets two rows: the default key works again, and
    // the refused key stays without a command.
    QTest::newRow("bare letter: default") << QStringLiteral("Q") << f11 << shot << key(Qt::Key_F10)
                                          << std::optional(HotKey::BossKey) << true;
    QTest::newRow("bare letter: not taken")
        << QStringLiteral("Q") << f11 << shot << key(Qt::Key_Q) << none << true;
    // Shift alone does not turn a typing key into a hot key; the chosen combination must not be
    // taken from the game.
    QTest::newRow("Shift with a digit is typing")
        << QStringLiteral("Shift+1") << f11 << shot << key(Qt::Key_1, Qt::ShiftModifier) << none
        << true;
    QTest::newRow("bare arrow") << f10 << QStringLiteral("Left") << shot << key(Qt::Key_Left)
                                << none << true;
    QTest::newRow("nonsense") << f10 << QStringLiteral("Ctrl+Nope") << shot << key(Qt::Key_F11)
                              << std::optional(HotKey::FullScreen) << true;
    QTest::newRow("empty") << f10 << f11 << QString()
                           << key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier)
                           << std::optional(HotKey::Screenshot) << true;
    // Key sequence text may hold several chords separated by commas, but a command has one key, so
    // the whole setting is refused rather than cut to F9.
    QTest::newRow("two keys in one") << QStringLiteral("F9, F8") << f11 << shot << key(Qt::Key_F10)
                                     << std::optional(HotKey::BossKey) << true;
    // F5 and the zoom keys are fixed, so a setting that names one loses to it and falls back to
    // its own default.
    QTest::newRow("the client's own F5") << f10 << f11 << QStringLiteral("F5") << key(Qt::Key_F5)
                                         << std::optional(HotKey::Refresh) << true;
    QTest::newRow("the zoom key") << QStringLiteral("Ctrl+0") << f11 << shot << key(Qt::Key_F10)
                                  << std::optional(HotKey::BossKey) << true;

    // Of two commands on one key, the later goes back to its default.
    QTest::newRow("twice: the first keeps it")
        << QStringLiteral("F9") << QStringLiteral("F9") << shot << key(Qt::Key_F9)
        << std::optional(HotKey::BossKey) << true;
    QTest::newRow("twice: the second has its default")
        << QStringLiteral("F9") << QStringLiteral("F9") << shot << key(Qt::Key_F11)
        << std::optional(HotKey::FullScreen) << true;
    // The boss key on F11 meets the full-screen key's default F11: the boss key goes back.
    QTest::newRow("a default met: F10")
        << QStringLiteral("F11") << QStringLiteral("F11") << shot << key(Qt::Key_F10)
        << std::optional(HotKey::BossKey) << true;
    // Here the full-screen setting is unreadable and falls back to F11, which the boss key has
    // chosen; the boss key gives way and returns to F10.
    QTest::newRow("a default met: F11")
        << QStringLiteral("F11") << QStringLiteral("Nope") << shot << key(Qt::Key_F11)
        << std::optional(HotKey::FullScreen) << true;
    // Another command's default may be taken as long as that command has moved away: nothing is
    // refused and no line is written.
    QTest::newRow("swapped") << f11 << f10 << shot << key(Qt::Key_F10)
                             << std::optional(HotKey::FullScreen) << false;
}

void TestKeyBindings::commands()
{
    QFETCH(QString, screentoggle);
    QFETCH(QString, fullscreen);
    QFETCH(QString, screenshots);
    QFETCH(QKeyCombination, pressed);
    QFETCH(std::optional<HotKey>, command);
    QFETCH(bool, saysWhy);

    QStringList lines;
    qputenv("QT_LOGGING_RULES", "corvalin.debug=true");
    QLoggingCategory::setFilterRules(QStringLiteral("corvalin.debug=true"));
    Platform::setDebugObserver([&](const QString& text) { lines << text; });
    // The braces fill the settings by position, so their order must stay boss key, full screen,
    // screenshot.
    const KeyBindings bindings = KeyBindings::fromNames({screentoggle, fullscreen, screenshots});
    // The observer holds a reference to the local `lines`, so it is removed before the first
    // check, which returns from the function when it fails.
    Platform::setDebugObserver({});
    QCOMPARE(bindings.commandOf(pressed), command);
    // Only the presence of a line is compared, not how many there are.
    QCOMPARE(!lines.isEmpty(), saysWhy);
    for (const QString& line : lines) {
        QVERIFY(line.startsWith(QStringLiteral("key setting ")));
        QVERIFY(line.endsWith(QStringLiteral("\r\n")));
    }
    // Whatever was given, the three commands keep three different keys.
    const QKeyCombination boss = bindings.keyOf(HotKey::BossKey);
    const QKeyCombination full = bindings.keyOf(HotKey::FullScreen);
    const QKeyCombination shot = bindings.keyOf(HotKey::Screenshot);
    // All three pairs are compared, since two inequalities say nothing about the third.
    QVERIFY(boss != full && full != shot && boss != shot);
}

void TestKeyBindings::names_data()
{
    QTest::addColumn<QString>("setting"); // the boss key's
    QTest::addColumn<QString>("name");    // as the title button and the tray name it

    QTest::newRow("default") << QStringLiteral("F10") << QStringLiteral("F10");
    QTest::newRow("chosen") << QStringLiteral("F9") << QStringLiteral("F9");
    // In Qt's own spelling, however the file spells it; the keypad does not count.
    QTest::newRow("spelt freely") << QStringLiteral(" ctrl+shift+f12 ")
                                  << QStringLiteral("Ctrl+Shift+F12");
    QTest::newRow("on the keypad") << QStringLiteral("Num+Ctrl+F9") << QStringLiteral("Ctrl+F9");
    // A refused key is named as the default in force.
    QTest::newRow("refused") << QStringLiteral("Q") << QStringLiteral("F10");
}

// Only the boss key's setting varies; the other two stay at their defaults, and their names must
// come out unchanged whatever the boss key was given.
void TestKeyBindings::names()
{
    QFETCH(QString, setting);
    QFETCH(QString, name);
    const KeyBindings bindings =
        KeyBindings::fromNames({setting, QStringLiteral("F11"), QStringLiteral("Ctrl+Shift+A")});
    QCOMPARE(bindings.nameOf(HotKey::BossKey), name);
    QCOMPARE(bindings.nameOf(HotKey::FullScreen), QStringLiteral("F11"));
    QCOMPARE(bindings.nameOf(HotKey::Screenshot), QStringLiteral("Ctrl+Shift+A"));
}

// A step starts from the nearest entry, not from the next one in the direction asked: 1.23 counts
// as 1.25, so zooming in gives 1.5.
void TestKeyBindings::zoomSteps_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<int>("direction");
    QTest::addColumn<double>("to");
    QTest::newRow("100 % in") << 1.0 << 1 << 1.1;
    QTest::newRow("110 % in") << 1.1 << 1 << 1.25;
    QTest::newRow("100 % out") << 1.0 << -1 << 0.9;
    // At either end the zoom stays where it is instead of wrapping or growing further.
    QTest::newRow("top stays") << 3.0 << 1 << 3.0;
    QTest::newRow("bottom stays") << 0.25 << -1 << 0.25;
    QTest::newRow("a third in") << 1.0 / 3 << 1 << 0.5;
    // A zoom the engine set off the steps (a page's own) moves from the nearest step.
    QTest::newRow("off the steps") << 1.23 << 1 << 1.5;
    // 5.0 counts as the top step, 3.0, so one step out lands on 2.5.
    QTest::newRow("beyond the top") << 5.0 << -1 << 2.5;
}

void TestKeyBindings::zoomSteps()
{
    QFETCH(double, from);
    QFETCH(int, direction);
    QFETCH(double, to);
    // QCOMPARE compares doubles with a small relative tolerance, so steps such as 1.1 need not
    // match to the last bit.
    QCOMPARE(PageZoom::step(from, direction), to);
}

void TestKeyBindings::frameKeys()
{
    // F5 and the player's three keys as the settings name them, nothing else: the zoom keys stay
    // with a game window.
    const auto keys = [](const char* boss, const char* full, const char* shot) {
        return KeyBindings::fromNames({QString::fromLatin1(boss), QString::fromLatin1(full),
                                       QString::fromLatin1(shot)})
            .frameKeys();
    };
    // The list is compared in order as well: F5 first, then boss key, full screen and screenshot.
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(
        keys("F10", "F11", "Ctrl+Shift+A"),
        (QList<QKeyCombination>{
            QKeyCombination(Qt::Key_F5), QKeyCombination(Qt::Key_F10), QKeyCombination(Qt::Key_F11),
            QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_A)}));
    // Ctrl, Alt and Meta each make a key acceptable, even a letter or Return; the defaults they
    // replace are no longer in the list.
    QCOMPARE(keys("Ctrl+F9", "Alt+Return", "Meta+S"),
             (QList<QKeyCombination>{QKeyCombination(Qt::Key_F5),
                                     QKeyCombination(Qt::ControlModifier, Qt::Key_F9),
                                     QKeyCombination(Qt::AltModifier, Qt::Key_Return),
                                     QKeyCombination(Qt::MetaModifier, Qt::Key_S)}));
}

// Runs with a QCoreApplication only, so no display is needed; a test that creates a widget could
// not be added under this main.
QTEST_GUILESS_MAIN(TestKeyBindings)
#include "tst_keybindings.moc"
