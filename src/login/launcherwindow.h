#pragma once

#include "platform/windowsystem.h"
#include "skin/skinwindow.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <future>
#include <memory>
#include <optional>
#include <utility>

class LoginPanel;

// The launcher: a frameless, per-pixel-alpha window drawn from the launcher picture. Points where
// the picture is fully transparent are not part of the window (the pointer passes through them);
// every visible point drags it. Its set-up creates the login panel, which lies exactly over the
// launcher and follows every move, minimise and restore, and sends the panel to the login page.
// The launcher ends only when the panel hands over the game address or the player confirms
// leaving the program: it hides and emits finished() once. Close requests never end it (they ask
// whether to leave the whole program); its asker answers the panel's questions too.
//
//     auto* launcher = new LauncherWindow;
//     connect(launcher, &LauncherWindow::finished, this, &Start::launcherFinished);
//     launcher->setUp();
//     launcher->show();
class LauncherWindow final : public SkinWindow
{
    Q_OBJECT

public:
    // How the launcher ends.
    enum class Outcome
    {
        HandedOff,     // the login handed over the game address
        ExitConfirmed, // the player confirmed leaving the program
    };
    Q_ENUM(Outcome)

    // Starts decoding the launcher picture, which setUp() takes.
    LauncherWindow();
    ~LauncherWindow() override;

    // Creates the login panel and sends it to the login page; nothing shows yet. Once only; the
    // asker is set before.
    void setUp();
    // How the launcher ended; empty while it runs.
    std::optional<Outcome> outcome() const { return m_outcome; }

    // The game address handed over by the login; empty before the hand-off.
    QString gameUrl() const { return m_gameUrl; }

    // The panel, once the set-up created it (for tests and the panel's owner checks).
    LoginPanel* loginPanel() const { return m_loginPanel; }
    // The launcher picture (null when it is missing).
    const QImage& background() const { return m_background; }

    // The launcher's top-left corner on the screen: where the window manager last put it, or
    // where the launcher asked to be before the window manager said otherwise.
    QPoint screenPosition() const { return m_placedAt.value_or(geometry().topLeft()); }
    // Whether the launcher has drawn itself since the program last showed it: the panel goes on
    // screen only after that, so that a compositor that stacks windows by the order of their
    // first pictures (weston's, for X windows) puts the panel above the launcher.
    bool paintedSinceShown() const { return m_paintedSinceShown; }
    // Once after each show by the program: where the launcher was then. The panel's first
    // showing takes it, because a window manager that tells X clients late where it put a
    // window (weston's) still reports the launcher at the frame's first place meanwhile.
    std::optional<QPoint> takeShownAt() { return std::exchange(m_shownAt, std::nullopt); }

    // Where the executable's version text is drawn, in window coordinates.
    static constexpr QRect kVersionBox{1090, 713, 200, 18};

signals:
    // The launcher ended and is hidden; emitted once, from the event loop.
    void finished(LauncherWindow::Outcome outcome);
    // The login page's first document has loaded (the page is not shown yet).
    void loginPageLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void finish(Outcome outcome);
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
    bool m_paintedSinceShown = false;
    std::future<QImage> m_backgroundLoad;
    std::optional<Outcome> m_outcome;
    // Follows the frame the window manager puts the launcher in: not every window manager tells
    // the launcher when it places or moves that frame.
    std::unique_ptr<Platform::WindowEvents> m_placement;
    std::optional<QPoint> m_placedAt;
    std::optional<QPoint> m_shownAt;
};
