#pragma once

#include "skin/skinmessagebox.h"

#include <QWidget>

class QCloseEvent;

// A skinned top-level window that only the program ends (the launcher, its login panel, the main
// window, the game window, the busy overlay). A close request of the window system (its close
// button, Alt+F4) closes nothing: closeRequested() decides, by default by asking the exit question
// and emitting exitConfirmed() on OK. The program's own close() is refused without a question.
// Outcomes travel as signals; none of these windows runs a loop of its own.
//
//     class LauncherWindow final : public SkinWindow { ... };
//     connect(launcher, &SkinWindow::exitConfirmed, ...);  // the player leaves the program
class SkinWindow : public QWidget
{
    Q_OBJECT

public:
    // Without a window type in `flags` the window is a plain top-level one.
    explicit SkinWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // Who answers this window's questions: the skinned box by default.
    void setAsker(Asker asker) { m_asker = std::move(asker); }
    const Asker& asker() const { return m_asker; }

signals:
    // The player answered the exit question with OK.
    void exitConfirmed();

protected:
    // The window system asked to close the window; the window stays. Asks the exit question here
    // and emits exitConfirmed() on OK.
    virtual void closeRequested();
    // Puts a question to the player through the window's asker; true on OK.
    bool ask(const QString& title, const QString& text);
    // "是否退出《Corvalin》微端？" under "关闭提示".
    bool askToExit();

    void closeEvent(QCloseEvent* event) override;

private:
    Asker m_asker = skinBoxAsker();
};
