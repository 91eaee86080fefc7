#pragma once

#include "platform/x11/windowplacement.h"
#include "skin/skindialog.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <optional>

class LoginPanel;

// The launcher: a frameless, per-pixel-alpha window drawn from the launcher picture. Points where
// the picture is fully transparent are not part of the window (the pointer passes through them);
// every visible point drags it. Its set-up creates the login panel, which lies exactly over the
// launcher and follows every move, minimise and restore, then runs the per-user installation
// before the window shows. The run ends only when the panel hands over the game address or the
// player confirms leaving the program; Enter, Escape and close requests never end it (a close
// request asks whether to leave the whole program).
//
//     LauncherWindow launcher;
//     if (launcher.run() == LauncherWindow::HandedOff)
//         play(launcher.gameUrl());
class LauncherWindow final : public SkinDialog
{
    Q_OBJECT

public:
    // How a run ends.
    enum Outcome : int
    {
        HandedOff = 0,     // the login handed over the game address
        ExitConfirmed = 1, // the player confirmed leaving the program
    };

    LauncherWindow();
    ~LauncherWindow() override;

    // Sets the launcher up and runs it until it ends; returns its end code (an Outcome).
    int run();

    // The game address handed over by the login; empty before the hand-off.
    QString gameUrl() const { return m_gameUrl; }

    // The panel, once the set-up created it (for tests and the panel's owner checks).
    LoginPanel* loginPanel() const { return m_loginPanel; }
    // The launcher picture (null when it is missing).
    const QImage& background() const { return m_background; }

    // The launcher's top-left corner on the screen: where the window manager last put it, or
    // where the launcher asked to be before the window manager said otherwise.
    QPoint screenPosition() const { return m_placedAt.value_or(geometry().topLeft()); }

    // Where the executable's version text is drawn, in window coordinates.
    static constexpr QRect kVersionBox{1090, 713, 200, 18};

signals:
    // The set-up is done and the launcher is about to show: the first-run installation's moment.
    void initialised();

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setUp();
    void takeGameUrl(const QString& url);
    // Sizes the window to the picture and makes its fully transparent points not part of it.
    void fitToBackground();
    void followWithPanel();

    QString m_gameUrl;
    QImage m_background;
    LoginPanel* m_loginPanel = nullptr;
    int m_backgroundWidth = 0;
    int m_backgroundHeight = 0;
    QString m_version;
    bool m_setUp = false;
    // Follows the frame the window manager puts the launcher in: not every window manager tells
    // the launcher when it places or moves that frame.
    Platform::WindowPlacement m_placement;
    std::optional<QPoint> m_placedAt;
};
