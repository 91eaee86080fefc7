/*
 * Puts real modal message boxes on an X display and checks their answers, pixels, geometry, focus,
 * dragging and window properties. Since asking blocks, the checks are queued on a zero timer
 * beforehand and run inside the box's own event loop; runBox() wraps this, while the tests for
 * another process and for the default asker arrange it themselves. Expected pixels are blended
 * from the embedded pictures by expectedPart() and compared with grabs of the screen, retried
 * where drawing may lag. A failed check inside a lambda leaves only that lambda, so the code
 * around it must still close the box. The tests need sh, xdotool and xprop on the path.
 */
#include "res/resources.h"
#include "skin/picturebutton.h"
#include "skin/pictures.h"
#include "skin/skinmessagebox.h"
#include "support/pixels.h"
#include "support/processwait.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

QImage picture(int id)
{
    return QImage::fromData(Res::loadResource(Res::Kind::Png, id), "PNG")
        .convertToFormat(QImage::Format_ARGB32);
}

// The background picture with `pic` blended over it at `at`, cut to `part`.
QImage expectedPart(const QRect& part, const QImage& pic, const QPoint& at)
{
    // `part` is in box coordinates and must lie inside the background picture, because background
    // pixels are read without a bounds check.
    const QImage background = picture(Pictures::MessageBoxBackground);
    QImage out(part.size(), QImage::Format_RGB32);
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) {
            const QPoint p = part.topLeft() + QPoint(x, y);
            const QRgb bg = background.pixel(p);
            const QPoint inPic = p - at;
            // Outside `pic` the background shows through. With `at` (231,10) and a 10 x 9 picture,
            // the box pixel (241,10) gives inPic (10,0), one column too far, so it stays
            // background. A null QImage has size 0 x 0 and contains no point, so passing one
            // yields the bare background.
            if (!QRect(QPoint(0, 0), pic.size()).contains(inPic)) {
                out.setPixel(x, y, bg);
                continue;
            }
            const QRgb c = pic.pixel(inPic);
            const double a = qAlpha(c) / 255.0;
            // Plain source-over blending per channel: alpha 128 gives a = 0.502, so white over
            // black becomes qRound(128.0) = 128. The result is opaque, like the screen grab it is
            // compared with.
            auto ch = [a](int s, int b) {
                return qRound(s * a + b * (1 - a));
            };
            out.setPixel(
                x, y,
                qRgb(ch(qRed(c), qRed(bg)), ch(qGreen(c), qGreen(bg)), ch(qBlue(c), qBlue(bg))));
        }
    return out;
}

// Largest difference accepted between a screen grab and a blended picture. Comparisons with the
// bare background involve no blending and demand exactly 0 instead.
constexpr int kTolerance = 3;
// Given to done() when a test has to close the box itself, and returned in place of the box's
// answer.
constexpr int kNotAnswered = 99;

// Runs the box modally; `during` runs once the box is on screen. A box that `during` left open
// (because a check failed) is closed and counts as kNotAnswered, so a failing test never hangs.
// Returns the answer's value.
int runBox(SkinMessageBox& box, const std::function<void(SkinMessageBox&)>& during)
{
    bool forced = false;
    // Queued before ask() so that it fires in the loop ask() runs. The captured references stay
    // valid because ask() cannot return until this callback has. With the box as context object,
    // the timer is dropped if the box is destroyed first.
    QTimer::singleShot(0, &box, [&box, &forced, during] {
        // The timer may fire while the box is still on its way to the screen.
        const bool shown = QTest::qWaitFor(
            [&box] {
                return box.isVisible() && box.windowHandle() && box.windowHandle()->isExposed();
            },
            10000);
        if (shown)
            during(box);
        // A box that was answered is hidden by now and is left alone. Tests that only look at the
        // box rely on this branch to close it, and ignore the returned kNotAnswered.
        if (box.isVisible()) {
            forced = true;
            box.done(kNotAnswered);
        }
    });
    const SkinMessageBox::Answer answer = box.ask();
    return forced ? kNotAnswered : int(answer);
}

constexpr int kOk = int(SkinMessageBox::Answer::Ok);
constexpr int kCancel = int(SkinMessageBox::Answer::Cancel);

// Finds a button by its object name; the result is null if the box has no such child.
PictureButton* button(SkinMessageBox& box, const char* name)
{
    return box.findChild<PictureButton*>(QLatin1String(name));
}

} // namespace

class TestSkinMessageBox final : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void answeredFromAnotherProcess_data();
    void answeredFromAnotherProcess();
    void buttonsShowBackgroundAroundPictures();
    void defaultTitle();
    void longTextStaysInside();
    void centred();
    void draggedByItsBody();
    void askerShowsTheBox();
    void pageForms_data();
    void pageForms();
    void roleIsTheObjectName();
};

// `action` is either a button's object name or the word Escape or Return, which answers() tells
// apart by exact comparison. The names must therefore match those set in the box.
void TestSkinMessageBox::answers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("answer");
    QTest::newRow("OK button") << "okButton" << kOk;
    QTest::newRow("Cancel button") << "cancelButton" << kCancel;
    QTest::newRow("close glyph") << "closeButton" << kCancel;
    QTest::newRow("Esc") << "Escape" << kCancel;
    QTest::newRow("Enter") << "Return" << kOk;
}

void TestSkinMessageBox::answers()
{
    QFETCH(QString, action);
    QFETCH(int, answer);
    SkinMessageBox box;
    box.setTexts(QStringLiteral("关闭提示"), QStringLiteral("是否退出《Corvalin》微端？"));
    const int result = runBox(box, [&action](SkinMessageBox& b) {
        if (action == QLatin1String("Escape")) {
            QTest::keyClick(&b, Qt::Key_Escape);
        } else if (action == QLatin1String("Return")) {
            QTest::keyClick(&b, Qt::Key_Return);
        } else {
            PictureButton* target = button(b, qPrintable(action));
            QVERIFY(target);
            // The point is relative to the button and lies inside even the smallest, the 28 x 26
            // close button. There it falls outside the 10 x 9 cross, so the row also shows that
            // the whole button reacts, not just the glyph.
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, 12));
        }
    });
    QCOMPARE(result, answer);
}

// `command` is pasted after `xdotool ` in a shell script, where $id already holds the window found
// by `title`. The last row polls a window property until it has an entry of the button's name and
// four numbers, then clicks at the first plus half the third and the second plus half the fourth,
// which takes them as x, y, width and height.
void TestSkinMessageBox::answeredFromAnotherProcess_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("answer");
    QTest::newRow("key Escape") << "卸载"
                                << "key Escape" << kCancel;
    QTest::newRow("key Return") << "选服"
                                << "key Return" << kOk;
    // Fixed clicks are relative to the window. The OK button at (45,67), 82 x 34, has its centre
    // at 45 + 41 = 86 and 67 + 17 = 84; Cancel starts at 137, so its centre is at 178. The close
    // click (236,14) is 5 right and 4 down from that button's corner, on the cross.
    QTest::newRow("click OK") << "关闭提示"
                              << "mousemove --window $id 86 84 click 1" << kOk;
    QTest::newRow("click Cancel") << "关闭提示"
                                  << "mousemove --window $id 178 84 click 1" << kCancel;
    QTest::newRow("click close") << "关闭提示"
                                 << "mousemove --window $id 236 14 click 1" << kCancel;
    // Where the box's window lists its Cancel button, as xprop shows the list.
    QTest::newRow("click Cancel where listed")
        << "关闭提示"
        << "mousemove --window $id $(until at=$(xprop -id $id _CORVALIN_CONTROLS | "
           "grep -o 'cancelButton [0-9]* [0-9]* [0-9]* [0-9]*'); do sleep 0.1; done; "
           "echo $at | awk '{print $2 + int($4 / 2), $3 + int($5 / 2)}') click 1"
        << kCancel;
}

// What a test of another process does: find the box by its window title and answer it.
void TestSkinMessageBox::answeredFromAnotherProcess()
{
    // `title` goes into an anchored search pattern, so it must match the whole window title and
    // should hold no regular expression characters.
    QFETCH(QString, title);
    QFETCH(QString, command);
    QFETCH(int, answer);
    // xdotool's search gives up when a window vanishes while it walks the tree, so it is asked
    // again until the box is found.
    const QString script =
        QStringLiteral("until id=$(xdotool search --onlyvisible --name '^%1$' 2>/dev/null | "
                       "head -n 1) && [ -n \"$id\" ]; do sleep 0.1; done; "
                       "xdotool windowactivate --sync $id windowfocus --sync $id && xdotool %2")
            .arg(title, command);
    // Started before the box exists: the script polls every 0.1 s, and from ask() on this thread
    // is busy in the box's loop until the answer arrives.
    QProcess answerer;
    answerer.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    QVERIFY(answerer.waitForStarted());

    SkinMessageBox box;
    box.setTexts(title, QStringLiteral("?"));
    QTimer guard;
    guard.setSingleShot(true);
    // The script may fail without answering, which would leave ask() waiting forever. After 30 s
    // the guard closes the box; being single-shot it is then inactive, and that is how the result
    // below tells a forced close from an answer.
    connect(&guard, &QTimer::timeout, &box, [&box] { box.done(kNotAnswered); });
    guard.start(30000);
    const SkinMessageBox::Answer answered = box.ask();
    // The guard that fired left the box unanswered.
    const int result = guard.isActive() ? int(answered) : kNotAnswered;
    // The click can close the box before xdotool and the shell have exited, and the exit code
    // counts only once they have. It is that of the last command run, so a failed window
    // activation shows up here too.
    if (answerer.state() != QProcess::NotRunning)
        QVERIFY(hasEnded(answerer));
    QCOMPARE(answerer.exitCode(), 0);
    QCOMPARE(result, answer);
}

void TestSkinMessageBox::buttonsShowBackgroundAroundPictures()
{
    SkinMessageBox box;
    box.setTexts(QStringLiteral("关闭提示"), QString());
    // Moves the pointer to the screen's corner, away from the centred box, so that no button is
    // drawn in its hover state.
    QCursor::setPos(QPoint(2, 2));
    runBox(box, [](SkinMessageBox& b) {
        PictureButton* close = button(b, "closeButton");
        PictureButton* ok = button(b, "okButton");
        PictureButton* cancel = button(b, "cancelButton");
        QVERIFY(close && ok && cancel);
        QCOMPARE(close->geometry(), QRect(231, 10, 28, 26));
        QCOMPARE(ok->geometry(), QRect(45, 67, 82, 34));
        QCOMPARE(cancel->geometry(), QRect(137, 67, 82, 34));
        // The close button's 10 x 9 cross sits in its top-left corner; the rest of the button,
        // as far as it lies inside the box, shows the box's own background.
        const QRect closePart(231, 10, 25, 26);
        // The button is 28 wide but the box ends at 256, so the part is cut to 256 - 231 = 25
        // columns; expectedPart() would otherwise read beyond the background.
        const QImage cross =
            expectedPart(closePart, picture(Pictures::MessageBoxClose), QPoint(231, 10));
        QTRY_VERIFY_WITH_TIMEOUT(imageDifference(screenPart(&b, closePart), cross) <= kTolerance,
                                 5000);
        // Guards the comparison above: if the cross hardly differed from the bare background, a
        // box that drew no cross would pass as well.
        QVERIFY(imageDifference(cross, expectedPart(closePart, QImage(), QPoint())) > 50);
        // The 82 x 34 buttons show their 74 x 26 pictures and the background right and below.
        QTRY_VERIFY_WITH_TIMEOUT(
            imageDifference(screenPart(&b, ok->geometry()),
                            expectedPart(ok->geometry(), picture(Pictures::MessageBoxOkNormal),
                                         ok->pos())) <= kTolerance,
            5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            imageDifference(screenPart(&b, cancel->geometry()),
                            expectedPart(cancel->geometry(),
                                         picture(Pictures::MessageBoxCancelNormal),
                                         cancel->pos())) <= kTolerance,
            5000);
    });
}

void TestSkinMessageBox::defaultTitle()
{
    // setTexts() is deliberately not called, so the title searched for below is the one the box
    // has by itself and the message is empty.
    SkinMessageBox box;
    QProcess finder;
    finder.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("until xdotool search --onlyvisible --name '^温馨提示$' "
                                 "2>/dev/null; do sleep 0.1; done")});
    QVERIFY(finder.waitForStarted());
    runBox(box, [&finder](SkinMessageBox& b) {
        QTRY_VERIFY_WITH_TIMEOUT(finder.state() == QProcess::NotRunning, 10000);
        QCOMPARE(finder.exitCode(), 0);
        // xdotool prints one decimal window id per line. If several windows matched, the text
        // would not parse as a number, toULongLong() would give 0 and the comparison would fail.
        QCOMPARE(QString::fromLatin1(finder.readAllStandardOutput()).trimmed().toULongLong(),
                 quint64(b.winId()));

        // White title letters where the background has none; the message area stays bare.
        const QRect title = SkinMessageBox::kTitleBox;
        const QImage background = picture(Pictures::MessageBoxBackground).copy(title);
        auto whitePixels = [](const QImage& img) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QRgb c = img.pixel(x, y);
                    n += qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) > 230;
                }
            return n;
        };
        // With no such pixel in the background itself, those counted on the screen must come from
        // the title's letters.
        QCOMPARE(whitePixels(background), 0);
        QTRY_VERIFY(whitePixels(screenPart(&b, title)) > 20);
        const QRect text = SkinMessageBox::kTextBox;
        // No text and no picture here, so the grab must equal the background exactly.
        QCOMPARE(imageDifference(screenPart(&b, text), expectedPart(text, QImage(), QPoint())), 0);
    });
}

void TestSkinMessageBox::longTextStaysInside()
{
    const QString title = QStringLiteral("选服");
    // Shows a fresh box with the given text and returns a grab of all of it. If a check inside
    // fails, the image stays null, which the caller tests for.
    auto shot = [&title](const QString& text) {
        SkinMessageBox box;
        box.setTexts(title, text);
        QImage image;
        runBox(box, [&image](SkinMessageBox& b) {
            // Wait until the skin and the buttons are on the screen.
            QTRY_VERIFY(button(b, "cancelButton")->isComposed());
            const QRect whole(0, 0, 256, 112);
            // The strip covers rows 104 to 111, below the buttons, which end at row 100. Only
            // background belongs there, so an exact match means that the skin has reached the
            // screen.
            QTRY_VERIFY_WITH_TIMEOUT(
                imageDifference(screenPart(&b, QRect(0, 112 - 8, 256, 8)),
                                expectedPart(QRect(0, 112 - 8, 256, 8), QImage(), QPoint())) == 0,
                5000);
            image = screenPart(&b, whole);
        });
        return image;
    };
    QCursor::setPos(QPoint(2, 2));
    const QImage bare = shot(QString());
    // Title and pointer position are the same in both shots, so a pixel that differs can be put
    // down to the message. Six repeats make the text too long for the box's two lines.
    const QImage full = shot(QStringLiteral("是否退出当前区服，重新选择新区服？").repeated(6));
    QVERIFY(!bare.isNull());
    QCOMPARE(full.size(), bare.size());
    const QRect inside = SkinMessageBox::kTextBox;
    int changedInside = 0;
    int changedOutside = 0;
    for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x) {
            const bool changed = bare.pixel(x, y) != full.pixel(x, y);
            (inside.contains(x, y) ? changedInside : changedOutside) += changed;
        }
    // Not one pixel outside the text box may change; the count inside proves that text was drawn
    // at all, without which the first check would say nothing.
    QCOMPARE(changedOutside, 0);
    QVERIFY(changedInside > 200);
    // Both lines of the box are used, the second one down to the box's bottom edge.
    int lowest = -1;
    for (int y = 0; y < bare.height(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (bare.pixel(x, y) != full.pixel(x, y))
                lowest = std::max(lowest, y);
    // `lowest` stays -1 if nothing changed. It must pass the middle of the text box, which a first
    // line alone should not reach.
    QVERIFY2(lowest > inside.top() + inside.height() / 2, qPrintable(QString::number(lowest)));
}

// Two cases: over a visible owner the box takes the owner's centre, and without an owner that of
// the primary screen's available area, which leaves out panels and docks.
void TestSkinMessageBox::centred()
{
    QWidget owner;
    owner.setGeometry(150, 120, 700, 500);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    {
        SkinMessageBox box(&owner);
        QPoint centre;
        runBox(box, [&centre](SkinMessageBox& b) {
            centre = b.frameGeometry().center();
            // Closing the box here keeps runBox() from having to force it.
            b.reject();
        });
        const QPoint expected = owner.frameGeometry().center();
        // Three pixels, x and y added together, leave room for rounding: QRect::center() halves in
        // integers, so an unframed 700 x 500 owner at (150,120) has its centre at (499,369).
        QVERIFY2((centre - expected).manhattanLength() <= 3,
                 qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
    }
    owner.hide();
    SkinMessageBox box;
    QPoint centre;
    runBox(box, [&centre](SkinMessageBox& b) {
        centre = b.frameGeometry().center();
        b.reject();
    });
    const QPoint expected = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((centre - expected).manhattanLength() <= 3,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
}

void TestSkinMessageBox::draggedByItsBody()
{
    SkinMessageBox box;
    box.setTexts(QStringLiteral("关闭提示"), QStringLiteral("?"));
    runBox(box, [](SkinMessageBox& b) {
        const QPoint before = b.pos();
        // A real drag with the X pointer, started on the message area, not on a button. Each step
        // waits until the box has seen the one before, as a hand's pace would allow.
        auto xdotool = [](const QStringList& arguments) {
            QProcess tool;
            tool.start(QStringLiteral("xdotool"), arguments);
            // Waits with qWaitFor() rather than waitForFinished() because the former keeps
            // handling events. The box lives in this thread and could not follow the pointer while
            // the thread was blocked.
            return tool.waitForStarted() &&
                   QTest::qWaitFor([&tool] { return tool.state() == QProcess::NotRunning; },
                                   10000) &&
                   tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
        };
        auto moveTo = [&xdotool](const QPoint& at) {
            return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                            QString::number(at.x()), QString::number(at.y())});
        };
        // Column 20, row 50 is clear of the controls: the close button ends at row 35 and the
        // lower buttons begin at row 67.
        const QPoint start = b.mapToGlobal(QPoint(20, 50));
        QVERIFY(moveTo(start));
        QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        // The press must have arrived before the pointer moves on, or the box could see the motion
        // without a button held.
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::mouseButtons() & Qt::LeftButton, 5000);
        QVERIFY(moveTo(start + QPoint(30, 20)));
        QTRY_COMPARE_WITH_TIMEOUT(b.pos(), before + QPoint(30, 20), 5000);
        QVERIFY(moveTo(start + QPoint(90, 60)));
        // Offsets count from where the drag began, not from the last step: after moves to (30,20)
        // and (90,60) the box stands at +(90,60), not +(120,80).
        QTRY_COMPARE_WITH_TIMEOUT(b.pos(), before + QPoint(90, 60), 5000);
        QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::mouseButtons() == Qt::NoButton, 5000);
        QCOMPARE(b.pos(), before + QPoint(90, 60));
        b.reject();
    });
}

void TestSkinMessageBox::askerShowsTheBox()
{
    // The default asker: the box over the given window, with the given texts, and its answer.
    QWidget owner;
    owner.setGeometry(150, 120, 700, 500);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    for (const SkinMessageBox::Answer expected :
         {SkinMessageBox::Answer::Ok, SkinMessageBox::Answer::Cancel}) {
        // Becomes null by itself when the box is destroyed, which the last check of the loop waits
        // for.
        QPointer<SkinMessageBox> shown;
        QString title;
        QString text;
        QWidget* parent = nullptr;
        // The asker creates the box itself, so there is none yet to attach the timer to; the owner
        // is the context, and the box is found as the active modal widget.
        QTimer::singleShot(0, &owner, [&] {
            // The QTRY macros return from the enclosing function on failure. The inner lambda
            // confines that return, so the clean-up after it still runs.
            [&] {
                QTRY_VERIFY_WITH_TIMEOUT(
                    (shown = qobject_cast<SkinMessageBox*>(QApplication::activeModalWidget())),
                    10000);
                QTRY_VERIFY_WITH_TIMEOUT(
                    shown->windowHandle() && shown->windowHandle()->isExposed(), 10000);
                // Read while the box is still open, since it does not outlive the question; the
                // comparisons come after the asker has returned.
                title = shown->windowTitle();
                text = shown->text();
                parent = shown->parentWidget();
                QTest::keyClick(shown, expected == SkinMessageBox::Answer::Ok ? Qt::Key_Return
                                                                              : Qt::Key_Escape);
            }();
            // A check that failed leaves the box open: it goes, so the test ends.
            if (QWidget* left = QApplication::activeModalWidget())
                left->close();
        });
        const SkinMessageBox::Answer answer = skinBoxAsker()(
            &owner, QStringLiteral("卸载"), QStringLiteral("您是否确认卸载《Corvalin》？"));
        QCOMPARE(answer, expected);
        QCOMPARE(title, QStringLiteral("卸载"));
        QCOMPARE(text, QStringLiteral("您是否确认卸载《Corvalin》？"));
        QCOMPARE(parent, &owner);
        // Asked and gone: the box lives only as long as the question.
        QTRY_VERIFY_WITH_TIMEOUT(!shown, 5000);
    }
}

// Typing replaces the default because the box opens with it selected. Esc cancels the input form
// yet leaves the typed text readable, whereas with OK alone there is nothing to cancel and Esc
// counts as OK.
void TestSkinMessageBox::pageForms_data()
{
    QTest::addColumn<QString>("form"); // "ok only" or "input"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("text"); // what the input line holds at the end
    QTest::newRow("OK alone: Return") << "ok only"
                                      << ""
                                      << "Return" << kOk << "";
    QTest::newRow("OK alone: Esc closes as OK") << "ok only"
                                                << ""
                                                << "Escape" << kOk << "";
    QTest::newRow("input: default kept") << "input"
                                         << ""
                                         << "Return" << kOk << "金翼";
    QTest::newRow("input: typed over the selection") << "input"
                                                     << "Knight 7"
                                                     << "Return" << kOk << "Knight 7";
    QTest::newRow("input: Esc") << "input"
                                << "Knight"
                                << "Escape" << kCancel << "Knight";
}

// The page's forms, found and answered by name as a player's keys answer them.
void TestSkinMessageBox::pageForms()
{
    QFETCH(QString, form);
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QFETCH(int, answer);
    QFETCH(QString, text);
    SkinMessageBox box;
    box.setTexts(QStringLiteral("《Corvalin》"), QStringLiteral("为你的骑士命名"));
    const bool input = form == QLatin1String("input");
    // The form is chosen before the box is asked, as its size and button places depend on it.
    if (input)
        box.setInput(QStringLiteral("金翼"));
    else
        box.setButtons(SkinMessageBox::Buttons::OkOnly);
    const int result = runBox(box, [&](SkinMessageBox& b) {
        PictureButton* ok = button(b, "okButton");
        PictureButton* cancel = button(b, "cancelButton");
        QVERIFY(ok && cancel);
        auto* line = b.findChild<QLineEdit*>(QStringLiteral("inputLine"));
        if (input) {
            // Taller, the line in its well, the buttons below it.
            QCOMPARE(b.size(), QSize(256, 140));
            QVERIFY(line);
            QCOMPARE(line->geometry(), SkinMessageBox::kInputLine);
            // Focus arrives only once the window is active, which may be later than its first
            // exposure, hence the retry. Keys typed earlier could miss the line.
            QTRY_VERIFY(line->hasFocus());
            QCOMPARE(line->selectedText(), QStringLiteral("金翼"));
            // The input form is 140 - 112 = 28 taller and its buttons sit 28 lower, at 67 + 28 =
            // 95.
            QCOMPARE(ok->geometry(), QRect(45, 95, 82, 34));
            QCOMPARE(cancel->geometry(), QRect(137, 95, 82, 34));
            QVERIFY(cancel->isVisible());
            if (!typed.isEmpty())
                QTest::keyClicks(line, typed);
        } else {
            QCOMPARE(b.size(), QSize(256, 112));
            QVERIFY(!line);
            QVERIFY(!cancel->isVisible());
            // A lone OK button is centred: 87 + 82 / 2 = 128, half the box's width of 256.
            QCOMPARE(ok->geometry(), QRect(87, 67, 82, 34));
        }
        // The key goes to the widget that would have the focus: the input line if there is one, so
        // it must pass Return and Esc on to the box, and otherwise the box itself.
        QWidget* target = line ? static_cast<QWidget*>(line) : &b;
        QTest::keyClick(target, key == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_Return);
    });
    QCOMPARE(result, answer);
    // The box object outlives ask(), so its text can still be read here; without an input line it
    // is empty.
    QCOMPARE(box.inputText(), text);
    QCOMPARE(box.hasInput(), input);
}

void TestSkinMessageBox::roleIsTheObjectName()
{
    // Seen from outside: the X window's role is the box's object name.
    for (const QString& name : {QStringLiteral("skinMessageBox"), QStringLiteral("pageDialog")}) {
        SkinMessageBox box;
        // The name is set only where it differs, so a box that already bears it is tested with its
        // own default. Either way this happens before the window is shown.
        if (name != box.objectName())
            box.setObjectName(name);
        box.setTexts(QStringLiteral("《Corvalin》"), QString());
        QString role;
        runBox(box, [&role](SkinMessageBox& b) {
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(b.winId()),
                                                  QStringLiteral("WM_WINDOW_ROLE")});
            // Blocking is harmless here, since xprop reads the property from the X server and
            // needs no reply from the box.
            QVERIFY(xprop.waitForFinished(10000));
            role = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
            b.reject();
        });
        QCOMPARE(role, QStringLiteral("WM_WINDOW_ROLE(STRING) = \"%1\"").arg(name));
    }
}

// Widgets need the QApplication that this macro creates; the guiless variant would not provide
// one.
QTEST_MAIN(TestSkinMessageBox)
#include "tst_skinmessagebox.moc"
