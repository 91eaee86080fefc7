#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>

class PictureButton;
class QLineEdit;

// The skinned question box: a borderless 256 x 112 dialog with a title, a message, an OK and a
// Cancel picture button and a close glyph. ask() answers Ok for OK (or Enter) and Cancel for
// Cancel, the close glyph, Esc or a close request of the window manager. The question blocks: the
// box is the program's one modal window, and it is never a window that can be hidden. The box
// centres itself on its parent's window, or on the screen when it has no parent, and can be
// dragged from anywhere that is not a button.
//
//     SkinMessageBox box(parent);
//     box.setTexts(title, question);
//     if (box.ask() == SkinMessageBox::Answer::Ok) ...
//
// Answering it from another process (tests of the uninstall request or the exit confirmation):
// its X11 window title is the box's title (for example "关闭提示"); it takes the keyboard focus
// when shown; its buttons are named "okButton" (window pixels (45, 67) to (127, 101)),
// "cancelButton" ((137, 67) to (219, 101)) and "closeButton" ((231, 10) to (256, 36)), and the
// box lists where they are in its window's _CORVALIN_CONTROLS property (skin/controlmap.h). A
// shell does:
//   until id=$(xdotool search --onlyvisible --name '^关闭提示$' 2>/dev/null | head -n 1) &&
//         [ -n "$id" ]; do sleep 0.1; done
//   xdotool windowactivate --sync $id windowfocus --sync $id
//   xdotool key Escape                                 (Cancel)
//   xdotool key Return                                 (OK)
//   xdotool mousemove --window $id 86 84 click 1       (OK; 178 84 is Cancel, 236 14 close)
// (search is repeated because xdotool gives up when a window vanishes while it looks.)
// The box's object name is its WM_WINDOW_ROLE as well ("skinMessageBox" unless its owner names it
// otherwise), so that it can be told from other windows of the same title.
//
// For a question that must not block (a web page's), present() shows the box and returns; the
// answer comes with finished(), and answer() and inputText() tell it. Two forms serve the page's
// questions: OK alone (an alert), where Cancel is hidden and the close glyph and Esc close the box
// as OK does; and the input line (a prompt): a taller box (256 x 140) whose line "inputLine" takes
// the keyboard focus, with Enter for OK.
class SkinMessageBox final : public QDialog
{
    Q_OBJECT

public:
    enum class Answer
    {
        Ok,
        Cancel,
    };
    Q_ENUM(Answer)

    enum class Buttons
    {
        OkCancel,
        OkOnly,
    };
    Q_ENUM(Buttons)

    explicit SkinMessageBox(QWidget* parent = nullptr);
    ~SkinMessageBox() override;

    // Stores the title and the text shown by the next ask().
    void setTexts(const QString& title, const QString& text);
    // Which buttons the box shows (both by default).
    void setButtons(Buttons buttons) { m_buttons = buttons; }
    // Gives the box its input line, holding `text`, selected.
    void setInput(const QString& text);
    bool hasInput() const { return m_input != nullptr; }
    // What the input line holds; empty without one.
    QString inputText() const;

    // Shows the box modally until the player answers.
    Answer ask();
    // Shows the box and returns at once (see above).
    void present();
    // The answer of a box that has finished.
    Answer answer() const { return result() == QDialog::Accepted ? Answer::Ok : Answer::Cancel; }

    QString title() const { return m_title; }
    QString text() const { return m_text; }

    // Window-relative positions of the title and message boxes.
    static constexpr QRect kTitleBox{85, 7, 100, 25};
    static constexpr QRect kTextBox{28, 33, 220, 30};
    // With the input line: the box's size, and where the line lies in the well its picture draws.
    static constexpr QSize kInputBoxSize{256, 140};
    static constexpr QRect kInputLine{32, 68, 192, 16};

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

public slots:
    void accept() override;
    void reject() override;

private:
    void prepare();
    void centre();

    PictureButton* m_ok = nullptr;
    PictureButton* m_cancel = nullptr;
    PictureButton* m_close = nullptr;
    QLineEdit* m_input = nullptr;
    Buttons m_buttons = Buttons::OkCancel;
    QImage m_background;
    QString m_title;
    QString m_text;
};

// Puts a question to the player over the window `over` (may be null) and returns the answer.
// The windows and procedures that ask take one of these; tests pass their own.
using Asker =
    std::function<SkinMessageBox::Answer(QWidget* over, const QString& title, const QString& text)>;

// Asks in a SkinMessageBox over `over`.
Asker skinBoxAsker();
