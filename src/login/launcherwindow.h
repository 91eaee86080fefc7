#pragma once

#include "login/keepopendialog.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <memory>

class LoginPanel;

// The launcher: a frameless, per-pixel-alpha window drawn from the launcher picture. Points where
// the picture is fully transparent are not part of the window (the pointer passes through them).
// Its initialisation creates the login panel, which lies exactly over the launcher and follows
// every move, minimise and restore, then runs the per-user installation before the window shows.
// The modal run ends only when the panel hands over the game address; Enter, Escape and close
// requests never end it (a close request asks whether to leave the whole program).
//
//     LauncherWindow launcher;
//     launcher.doModal();
//     const QString url = launcher.gameUrl();
class LauncherWindow final : public KeepOpenDialog
{
    Q_OBJECT

public:
    LauncherWindow();
    ~LauncherWindow() override;

    // Initialises the launcher and runs it modally; returns the end code (0 after the hand-off).
    int doModal();

    // The game address handed over by the login; empty before the hand-off.
    QString gameUrl() const { return m_gameUrl; }

    // The panel, once the initialisation created it (for tests and the panel's owner checks).
    LoginPanel* loginPanel() const { return m_loginPanel; }

signals:
    // The initialisation is done and the launcher is about to show: the first-run installation's
    // moment.
    void initialised();

public:
    // Where the executable's version text is drawn, in window coordinates.
    static constexpr QRect kVersionBox{1090, 713, 200, 18};

public slots:
    // Neither the default nor the cancel command ends the launcher.
    void accept() override {}
    void reject() override {}

protected:
    bool onInitDialog();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class LoginPanel;

    // Sizes the window to the picture and makes its fully transparent points not part of it.
    void drawLayeredBackground();
    void followWithPanel();

    QString m_gameUrl;
    std::unique_ptr<QImage> m_background;
    LoginPanel* m_loginPanel = nullptr;
    int m_backgroundWidth = 0;
    int m_backgroundHeight = 0;
    QString m_version;
    bool m_initialised = false;
    // While the left button is down after a press on the picture, the pointer's moves move it.
    bool m_manualDrag = false;
    QPoint m_dragOffset;
};
