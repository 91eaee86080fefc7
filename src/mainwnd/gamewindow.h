#pragma once

#include "mainwnd/gamechildlink.h"

#include "platform/windowsystem.h"
#include "skin/skinwindow.h"

#include <QPointer>
#include <QString>

#include <memory>

class DesktopNotifier;
class GameView;
class QWebEngineProfile;
class QWindow;
struct FrameSession;
struct SharedSession;

// The game window of the game-window role: the game page in a window of this process that lives
// inside another process's window, the frame. It registers with the frame, follows the frame's
// resize and refresh messages, and ends on the close message or as soon as the X server reports
// that the frame is gone. Before its page loads, it takes the player's session from a frame of ours
// (SessionShare), so a game window started at any moment after the login is logged in. Its page's
// sound follows the frame's switch (kSoundOffProperty) as the frame changes it. The page's own full
// screen stays within the game window: its place is the frame's to give (the resize message), and
// no message asks the frame for another presentation; F11 is the frame's for the whole screen.
class GameWindow final : public SkinWindow
{
    Q_OBJECT

public:
    static constexpr int kStripHeight = 30;
    // How long the game window waits for the frame's session, and then for its browser profile to
    // take the session's cookies, before it navigates.
    static constexpr int kSessionTimeoutMs = 5000;
    static constexpr int kCookieSeedTimeoutMs = 2000;

    // `frameWnd`: the frame's X window, never 0 in this role.
    GameWindow(Platform::WindowId frameWnd, const QString& gameUrl, QWidget* parent = nullptr);
    ~GameWindow() override;

    // Asks the frame for the session, then creates the window inside the frame (initialisation
    // included) and shows it. False, with nothing created, when the frame cannot serve as parent.
    bool createWindow();

    // The messages the frame sends; each answers 0.
    qintptr followFrameSize(quintptr full);
    qintptr reloadPage();
    // Destroys the view and ends the event loop.
    void closeAndEnd();

    GameView* gameView() const { return m_gameView; }
    Platform::WindowId frameWnd() const { return m_frameWnd; }
    const QString& gameUrl() const { return m_gameUrl; }

protected:
    // Only the frame's close message ends the game window; Enter and Escape belong to the page.
    void closeRequested() override {}
    void resizeEvent(QResizeEvent* event) override;

private:
    // `profile`: the game page's, null for the client's own.
    // Ends with the registration sent; registered() goes on once the frame has answered it (or
    // could not).
    bool initialise(QWebEngineProfile* profile, const SharedSession& session);
    void registered();
    void open(QWebEngineProfile* profile, const SharedSession& session);
    // The browser profile for the game page, with the player's session from the frame when a
    // frame of ours hands it over (see the definition), then open().
    void askForSession();
    void takeSession(const FrameSession& answer);
    qint32 handleMessage(quint32 number, quint32 param1, quint32 param2);
    // What became of the page's downloads goes to the desktop.
    void showDownloadNotices();
    // The page's sound follows the frame's sound switch.
    void followFrameSound();
    // Carries out what this process asked of the window system before the frame is told
    // anything.
    void syncDisplay();

    GameView* m_gameView = nullptr;
    DesktopNotifier* m_notifier = nullptr; // made for the first notice
    Platform::WindowId m_frameWnd = 0;
    QString m_gameUrl;
    QWindow* m_frameWindow = nullptr; // the frame as the toolkit's (foreign) window
    QPointer<QObject> m_sessionStep;  // the session's request, then its cookies' seeding
    Platform::WindowSystem& m_system = Platform::WindowSystem::instance();
    std::unique_ptr<Platform::WindowEvents> m_frameWatch; // the frame's end and its sound switch
    bool m_ended = false;                                 // closeAndEnd() has run
};
