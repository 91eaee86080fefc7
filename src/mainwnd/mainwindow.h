#pragma once

#include "mainwnd/gamechildlink.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class HotKeys;
class BusyOverlay;
class GameView;
class PictureButton;
class QMenu;
class QSystemTrayIcon;

// The main game window: a frameless window with a 30-pixel title strip painted from three
// pictures, nine picture buttons at the strip's right end and the game page below it. Its
// presentations are maximised (the work area, the default), restored (the centred 1000 x 700
// window the player can drag), full screen (the whole screen, no strip, no buttons) and
// minimised; the boss key hides it. A tray icon, hot keys, the exit question and the change of
// server belong to it as well.
//
// Controls and commands keep their numbers: each button's object name is its control number, and
// OnCommand takes the numbers of the buttons, the tray menu and the accelerator.
class MainWindow final : public QDialog
{
    Q_OBJECT

public:
    enum Command : int
    {
        IDCANCEL = 2,
        IDC_BTN_CLOSE = 1001,
        IDC_BTN_RESTORE = 1002,
        IDC_BTN_MINIMIZE = 1003,
        IDC_BTN_FULLSCREEN = 1004,
        IDC_BTN_BOSSKEY = 1005,
        IDC_BTN_SERVER = 1007,
        IDC_BTN_MAXIMIZE = 1008,
        IDC_BTN_UNUSED_1011 = 1011,
        IDC_BTN_UNUSED_1017 = 1017,
        IDC_BTN_REFRESH = 1021,
        IDC_BTN_CLEARCACHE = 1030,
        ID_CACHE_CLEANED = 10002,
        ID_TRAY_TOGGLE = 32775,
        ID_TRAY_CLEARCACHE = 32776,
        ID_TRAY_EXIT = 32777,
        ID_ACCEL_F5 = 32778,
    };

    static constexpr int kStripHeight = 30;
    static constexpr int kRestoredWidth = 1000;
    static constexpr int kRestoredHeight = 700;
    static constexpr int kTrayMenuOffset = 130;
    static constexpr int kRefitDelayMs = 10;
    static constexpr int kFrameSizeWaitMs = 1000;

    // What the launcher ended with: the game address, and its closed window, which this window
    // deletes once the game page has a renderer of its own (null when there is none to keep).
    struct LaunchOutcome
    {
        QString gameUrl;
        QWidget* closedLauncher = nullptr;
    };
    // Runs the launcher; set before onInitDialog (without one the game address is empty).
    using Launcher = std::function<LaunchOutcome()>;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    // Replaces how the change of server starts a fresh client (this executable, no command line).
    void setFreshClientStarter(std::function<void()> start)
    {
        m_startFreshClient = std::move(start);
    }
    // Replaces the link to game windows (the X server's by default); before OnInitDialog.
    void setGameChildLink(std::unique_ptr<GameChildLink> link);

    // Initialisation, then the window's run until ConfirmExit or ChangeServer end it; returns 0.
    int doModal();
    // Initialisation alone, for owners that run the window themselves.
    bool onInitDialog();
    // Shows the window and runs the application's event loop until the run is ended. Hiding,
    // minimising or deactivating the window never ends it, and nothing blocks input to the
    // process's other windows (the tray icon's among them). Returns the end code.
    int run();
    // Whether ConfirmExit or ChangeServer has ended the run.
    bool isRunEnded() const { return m_ended; }

    // A command from a button, the tray menu, the accelerator or the cache worker.
    void onCommand(int id);
    // A hot key arrived (identifiers of HotKeys).
    void onHotKey(int id);
    // A game window registered itself; answers 0.
    qintptr onGameWndAttach(GameWndHandle child);

    void layoutGameView(bool full);
    void fitToWorkArea();
    void layoutTitleButtons();
    void showTitleButtons(bool show);
    void maximize();
    void restore();
    void enterFullScreen(bool fromButton = true);
    void leaveFullScreen(bool fromCancel = true);
    void refreshGame();
    void toggleBossKey();
    void confirmExit();
    void changeServer();

    // The work area: the available geometry of the window's screen.
    QRect workArea() const;
    QRect screenRect() const;

    bool isFullScreen() const { return m_fullScreen; }
    bool isMaximizedPresentation() const { return m_maximized; }
    // The stand-in for the system's own maximised flag: set by the maximise and full-screen
    // commands, cleared by restoring. A window so marked cannot be dragged.
    bool isZoomed() const { return m_sysZoomed; }
    int minimizedByButton() const { return m_minimizedByButton; }
    const QString& gameUrl() const { return m_gameUrl; }
    GameView* gameView() const { return m_gameView; }
    GameWndHandle gameChild() const { return m_gameChildWindow; }
    PictureButton* button(int id) const;
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    bool isTrayIconAdded() const { return m_trayIconAdded; }
    HotKeys* hotKeys() const { return m_hotKeys.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void customEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

public slots:
    // The dialog's cancel command: leaves full screen, never closes the window.
    void reject() override;
    void accept() override {}

private:
    // The layout steps of one change of presentation tell a game window its place once, at the end.
    struct LayoutBatch;

    void setupTitleButtons();
    void addTrayIcon(const QIcon& icon, const QString& tip);
    void removeTrayIcon();
    void showTrayMenu(const QPoint& cursor);
    void toggleVisibility();
    // Hides the window, or minimises it where no system tray could bring it back.
    void hideForBossKey();
    void updateHotKeys();
    void closeGameChild();
    void flushChildResize(bool evenBeforeTheFrameHasItsSize = false);
    // A registered game window that did not answer is not waited for again.
    void forgetGameChild(GameWndHandle child);
    void invalidateStrip();
    void endRun(int code);
    // The system's maximise and restore commands.
    void sysMaximize();
    void sysRestore();
    void onSysRestore();

    // In control order: 1001, 1008, 1002, 1017, 1003, 1007, 1005, 1004, 1011, 1021, 1030.
    std::array<PictureButton*, 11> m_buttons{};
    bool m_fullScreen = false;
    bool m_maximized = false;
    bool m_sysZoomed = false;
    bool m_ended = false; // the modal run was ended
    QRect m_restoredRect;
    bool m_dragPending = false;
    bool m_dragging = false;
    QPoint m_dragOffset; // pointer minus window position at the press
    QSystemTrayIcon* m_trayIcon = nullptr;
    bool m_trayIconAdded = false;
    bool m_noTrayReported = false;
    BusyOverlay* m_overlay = nullptr;
    GameView* m_gameView = nullptr;
    GameWndHandle m_gameChildWindow = 0;
    int m_layoutDepth = 0;
    std::optional<bool> m_pendingChildResize; // `full` of the resize not yet sent
    // How long a resize waits for the frame's new size to reach the X server.
    QTimer m_frameSizeWait;
    QString m_gameUrl;
    std::unique_ptr<QImage> m_titleLeft;
    std::unique_ptr<QImage> m_titleMiddle;
    std::unique_ptr<QImage> m_titleRight;
    qint32 m_minimizedByButton = 0;
    QTimer m_refitTimer;
    QPointer<QMenu> m_trayMenu;
    std::unique_ptr<HotKeys> m_hotKeys;
    std::unique_ptr<GameChildLink> m_gameChild;
    Launcher m_launcher;
    // The launcher after its run: closed, kept until the game page has loaded (see OnInitDialog).
    QPointer<QWidget> m_closedLauncher;
    std::function<void()> m_startFreshClient;
};
