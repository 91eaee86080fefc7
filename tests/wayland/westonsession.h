#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// A Wayland session of the test's own: weston with its desktop shell and XWayland, its runtime
// folder and configuration in a temporary folder, on one of two back ends:
//
// - Headless: no screen and no input devices. Weston's XWayland window manager gives the
//   keyboard focus only to windows the compositor activated, and nothing activates a window
//   without a seat, so no key reaches an X client; XTEST pointer motion takes the X server down
//   (Xwayland 22 has no pointer to move). Windows, their places and the composed picture are
//   real all the same.
// - Nested: weston draws into a window of a private Xvfb of the session's own, which also gives
//   it a seat. Input sent to that Xvfb (xdotool) reaches weston as a player's pointer and keyboard
//   would, and weston passes it on to the X clients through XWayland.
//
// The desktop shell runs without its panel: the whole output is the work area, for the Wayland
// side and for the X clients alike (weston publishes no work area to X clients), and there is no
// launcher icon that a stray click could start a terminal from.
class WestonSession final
{
public:
    enum class Backend
    {
        Headless,
        Nested,
    };

    WestonSession() = default;
    ~WestonSession();
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    // Whether weston and Xwayland are installed; the reason when not.
    static QString missingPrograms();

    // Starts the compositor with an output of `size` and waits until its X display answers.
    bool start(Backend backend, QSize size);
    // Stops the compositor (and the nested session's Xvfb); true when each ended.
    bool stop();

    bool running() const { return m_weston.state() != QProcess::NotRunning; }
    // The X display XWayland serves, e.g. ":3".
    QString xDisplay() const { return m_xDisplay; }
    // Nested only: the Xvfb display that carries weston's window and its input, e.g. ":4". Its
    // coordinates are the output's: weston's window fills it from (0, 0).
    QString hostDisplay() const { return m_hostDisplay; }
    bool hasSeat() const { return !m_hostDisplay.isEmpty(); }
    // Nested only: brings weston's pointer to where the host's is. Weston moves its pointer by
    // the host pointer's moves rather than to its place, and now and then it misses the first
    // move, after which its pointer lags behind the host's by that much.
    void lineUpPointer();

    // The output as weston composed it (weston's screenshooter); null when that failed.
    QImage screenshot();

    // Where the compositor shows the top-level windows whose title contains `title` (its scene
    // graph), top first: each view's rectangle on the output. Weston shows an X window inside a
    // frame of its own, a margin larger on each side. The X server's idea of a window's place can
    // lag behind (weston 10 tells XWayland where it placed a window only at its next change), so
    // this is the place the player sees.
    QList<QRect> windowViews(const QString& title);

    // Runs an X11 tool against the host display (input for the nested session).
    QString runOnHost(const QString& program, const QStringList& arguments) const;

    // What weston wrote so far, for failure messages.
    QString log();

private:
    bool startHostDisplay(QSize size);
    bool displayAnswers(const QString& display) const;
    bool windowManagerUp(const QString& display) const;

    QTemporaryDir m_dir;
    QProcess m_weston;
    QProcess m_xvfb;
    QByteArray m_log;
    QString m_xDisplay;
    QString m_hostDisplay;
    QString m_waylandSocket;
    QSize m_size;
};
