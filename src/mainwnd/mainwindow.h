#pragma once

#include "mainwnd/gamechildlink.h"
#include "mainwnd/keybindings.h"

#include "skin/skinwindow.h"
#include "web/loadwatchdog.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BusyOverlay;
class CacheCleaning;
class DesktopNotifier;
class GameView;
class HotKeys;
class PictureButton;
class QLabel;
class TitleBar;
class TrayIcon;
class QUrl;

// How the main window is presented: maximised (the work area, the default), restored (the
// centred 1000 x 700 window the player can drag) or full screen (the whole screen, no strip).
enum class Presentation
{
    Maximized,
    Restored,
    FullScreen,
};

// The main game window: a frameless window with a title strip (TitleBar) above the game page. It
// can be maximised, restored, full screen and minimised; the boss key hides it. A tray icon, hot
// keys, the exit question and the change of server belong to it as well. When the game page has
// shown nothing within the load timeout of its navigation or reload (GameView::watchLoading()),
// a notice lies over it until F5 or the refresh button tries again.
class MainWindow final : public SkinWindow
{
    Q_OBJECT

public:
    static constexpr int kRestoredWidth = 1000;
    static constexpr int kRestoredHeight = 700;
    static constexpr int kRefitDelayMs = 10;
    static constexpr int kFrameSizeWaitMs = 1000;
    // The pause after a game window has been told to close, before the frame goes on.
    static constexpr int kGameChildClosePauseMs = 50;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Replaces how the change of server starts a fresh client (this executable, no command line).
    void setFreshClientStarter(std::function<void()> start)
    {
        m_startFreshClient = std::move(start);
    }
    // Replaces the link to game windows (the X server's by default); before initialise().
    void setGameChildLink(std::unique_ptr<GameChildLink> link);
    // How long the game page may take to show (see above); before initialise().
    void setPageLoadTimeout(std::chrono::milliseconds timeout) { m_pageLoadTimeout = timeout; }
    // Replaces the manual cleaning's work (the engine's cache and files by default), run on a
    // cache thread behind the overlay.
    void setCacheCleaningWork(std::function<void()> work) { m_cleaningWork = std::move(work); }

    // Builds the game page on `gameUrl` (the launcher's hand-off), the tray icon and the overlay,
    // and presents the window maximised (not yet shown). `closedLauncher`, the launcher's hidden
    // window, is deleted once the game page has a renderer of its own.
    bool initialise(const QString& gameUrl, QWidget* closedLauncher = nullptr);
    // Whether the exit question or the change of server has ended the run.
    bool isRunEnded() const { return m_ended; }

    // A game window registered itself; answers 0.
    qintptr attachGameWindow(Platform::WindowId child);

    // The one way the presentation changes: from whatever it is now to `target`, in the order of
    // steps the game window's messages rely on, with one message to it at the end. A page that
    // shows an element full screen puts the window in full screen; leaving full screen, however
    // it is asked, ends the page's too.
    void applyPresentation(Presentation target);

    // The work area: the available geometry of the window's screen.
    QRect workArea() const;
    QRect screenRect() const;

    bool isFullScreen() const { return m_state.fullScreen; }
    // Full screen because the page asked (and not left since).
    bool isPageFullScreen() const { return m_state.pageFullScreen; }
    bool isMaximizedPresentation() const { return m_state.maximized; }
    // The stand-in for the system's own maximised flag: set by maximising and by full screen,
    // cleared by restoring. A window so marked cannot be dragged.
    bool isZoomed() const { return m_state.zoomed; }
    bool isMinimizedByButton() const { return m_state.minimizedByButton; }
    const QString& gameUrl() const { return m_gameUrl; }
    GameView* gameView() const { return m_gameView; }
    // The notice over a game page that showed nothing in time; hidden otherwise.
    QLabel* pageNotice() const { return m_pageNotice; }
    Platform::WindowId gameChild() const { return m_gameChildWindow; }
    TitleBar* titleBar() const { return m_titleBar; }
    TrayIcon* trayIcon() const { return m_trayIcon; }
    bool isTrayIconAdded() const { return m_trayIconAdded; }
    HotKeys* hotKeys() const { return m_hotKeys; }
    DesktopNotifier* notifier() const { return m_notifier; }

public slots:
    // The title buttons' and the tray menu's commands.
    void maximize();
    void restore();
    void minimize();
    void enterFullScreen();
    void leaveFullScreen();
    void refreshGame();
    void hideForBossKey();
    void toggleVisibility();
    void cleanCache();
    void confirmExit();
    void changeServer();
    // The player's tray items: the game's sound (kept as [Setting] soundoff), a screenshot of the
    // game page, and the start with the desktop (kept as [Setting] autostart).
    void setSoundOff(bool off);
    void takeScreenshot();
    void setAutostart(bool on);
    // The game page's zoom, kept per game site.
    void zoomIn();
    void zoomOut();
    void resetZoom();
    // A short notice on the desktop, titled with the window's text.
    void showNotice(const QString& text);
    // A key of the window's arrived.
    void onHotKey(HotKey command);

signals:
    // The exit question or the change of server ended the run: the window is hidden, and the
    // program ends. Hiding, minimising or deactivating the window never ends it.
    void runEnded();

protected:
    // A close request of the window system: the exit question.
    void closeRequested() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The layout steps of one change of presentation tell a game window its place once, at the end.
    struct LayoutBatch;

    // All that says how the window is presented, in one value.
    struct PresentationState
    {
        bool maximized = false; // maximised rather than restored (full screen returns maximised)
        bool zoomed = false;    // maximised or full screen: the system's maximised flag
        bool fullScreen = false;
        bool minimizedByButton = false; // F10 then presents it again instead of hiding it
        QRect restoredGeometry;         // where leaving the zoomed state returns
        // The page shows an element full screen; the window returns to `beforePage` when it ends.
        bool pageFullScreen = false;
        Presentation beforePage = Presentation::Maximized;
    };

    void createTrayIcon();
    void createPageNotice();
    // F5 and the refresh button: the notice goes, the page loads again.
    void reloadGamePage();
    // Reads the player's settings into the keys, the tray items and the page, at start.
    void applyPlayerSettings();
    void setZoom(double factor);
    // Sets the zoom kept for the site of `url` (100 % when none is) on the game page.
    void applySavedZoom(const QUrl& url);
    void removeTrayIcon();
    void showFromTray();
    void toggleBossKey();
    void updateHotKeys();
    // The game view takes the keyboard focus: whenever the window is shown or activated, keys are
    // the game's.
    void focusGame();
    // The system's maximise and restore: the zoomed mark, the restored geometry, un-minimising.
    void zoom();
    void unzoom();
    // Back from the taskbar in the maximised presentation: fit again once the system is done.
    void refitAfterTaskbarRestore();
    void fitToWorkArea();
    // The page's own full screen began or ended: the window follows (see applyPresentation()).
    void followPageFullScreen(bool on);
    // Where leaving full screen goes: back to what the page's full screen began from, else
    // maximised.
    Presentation presentationAfterFullScreen() const;
    void layoutGameView(bool full);
    void flushChildResize(bool evenBeforeTheFrameHasItsSize = false);
    // A registered game window that did not answer is not waited for again.
    void forgetGameChild(Platform::WindowId child);
    // Tells a game window to close, then calls `then` after a short pause (at once without one).
    void closeGameChild(std::function<void()> then);
    void endRun();

    PresentationState m_state;
    bool m_ended = false; // the run was ended
    TitleBar* m_titleBar = nullptr;
    TrayIcon* m_trayIcon = nullptr;
    bool m_trayIconAdded = false;
    bool m_noTrayReported = false;
    DesktopNotifier* m_notifier = nullptr;
    BusyOverlay* m_overlay = nullptr;
    CacheCleaning* m_cacheCleaning = nullptr;
    GameView* m_gameView = nullptr;
    QLabel* m_pageNotice = nullptr;
    std::chrono::milliseconds m_pageLoadTimeout = LoadWatchdog::kDefaultTimeout;
    Platform::WindowId m_gameChildWindow = 0;
    int m_layoutDepth = 0;
    std::optional<bool> m_pendingChildResize; // `full` of the resize not yet sent
    // How long a resize waits for the frame's new size to reach the X server.
    QTimer m_frameSizeWait;
    QTimer m_refitTimer;
    QString m_gameUrl;
    HotKeys* m_hotKeys = nullptr;
    std::unique_ptr<GameChildLink> m_gameChild;
    // The launcher after its run: closed, kept until the game page has loaded (see initialise()).
    QPointer<QWidget> m_closedLauncher;
    std::function<void()> m_cleaningWork;
    std::function<void()> m_startFreshClient;
};
