#pragma once

#include <QDialog>

class QCloseEvent;
class QKeyEvent;

// A skinned top-level window that only the program ends (the launcher, its login panel, the main
// window). Enter and Escape end nothing: they are keys the window and its page left unhandled, and
// no default or cancel button reacts to them. accept() and reject() do nothing. A close request
// of the window system (its close button, Alt+F4) closes nothing either: closeRequested() decides,
// by default by asking the exit question and emitting exitConfirmed() on OK. The program's own
// close() is refused without a question.
//
//     class LauncherWindow final : public SkinDialog { ... };
//     connect(launcher, &SkinDialog::exitConfirmed, ...);  // end the run; main returns 0
class SkinDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SkinDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

signals:
    // The player answered the exit question with OK.
    void exitConfirmed();

public slots:
    void accept() override {}
    void reject() override {}

protected:
    // The window system asked to close the window; the window stays. Asks the exit question here
    // and emits exitConfirmed() on OK.
    virtual void closeRequested();

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
