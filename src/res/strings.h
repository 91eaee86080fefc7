#pragma once

#include <QString>

// Every text the player sees and every fixed name of a file, folder or entry, each reached by what
// it is.
namespace Texts {

// The game and its maker.
QString gameName();
QString makerName();
QString publisher();
// The windows' title, and what the desktop's notifications are sent as.
QString windowTitle();
// The maker's and the game's short ids; together they key the settings and the install folders.
QString makerId();
QString gameId();
QString settingsKey();

// Addresses. The portal and the update server: $CORVALIN_PORTAL_URL and $CORVALIN_UPDATE_URL
// (scheme, host and port; trailing separators dropped), else the built-in defaults.
QString portalBaseUrl();
QString portalPage();
QString updateBaseUrl();
// The version query's path and arguments below the update server; the version follows it.
QString versionQuery();
// Where an installation is announced; empty: nowhere.
QString installNotifyAddress();

// Names of files and entries.
QString settingsFileName();
QString temporaryClientName();
QString temporaryUninstallerName();
QString uninstallEntryName();
QString uninstallShortcutName();
// Added to the desktop entries' names before ".desktop".
QString shortcutNameSuffix();
// "1" when the installation puts an entry on the desktop.
QString desktopShortcutSwitch();

// Questions.
QString noticeTitle();
QString closeTitle();
QString confirmExit();
QString changeServerTitle();
QString confirmChangeServer();
QString uninstallTitle();
QString confirmUninstall();

// The main window's title buttons' tooltips.
QString changeServerTip();
QString bossKeyTip();
QString fullScreenTip();
QString refreshTip();
QString clearCacheTip();

// The tray menu.
QString trayToggle();
QString trayClearCache();
QString trayMute();
QString trayScreenshot();
QString trayAutostart();
QString trayExit();

// Notices.
QString cleaningCache();
QString screenshotSaved(const QString& path);
QString screenshotDiskFull();
QString screenshotFolderUnwritable(const QString& folder);
QString screenshotFailed();
QString autostartFailed();

// The pages as the note on a renderer's end names them, what the game page's note adds, and the
// error page after a renderer ended twice within a minute (the address follows its label).
QString loginPageName();
QString gamePageName();
QString gamePageRecoveryHint();
QString pageFailedTitle();
QString pageFailedExplanation();
QString pageFailedAddress();

} // namespace Texts

// The string table: every text shown to the player and every fixed file or folder name, by number.
namespace Res {

enum StringId : int
{
    IDS_GAME_NAME = 102,
    IDS_MAKER_NAME = 105,
    IDS_EMPTY_106 = 106,
    IDS_WINDOW_TEXT = 107,
    IDS_UNINSTALL_SHORTCUT = 109,
    IDS_PORTAL_URL = 114,
    IDS_CLEANING_TEXT = 116,
    IDS_GAME_ID = 117,
    IDS_TMP_CLIENT = 118,
    IDS_GAME_FOLDER = 119,
    IDS_TMP_UNINSTALLER = 120,
    IDS_MAKER_ID = 124,
    IDS_PUBLISHER = 125,
    IDS_UPDATE_URL = 191,
    IDS_VERSION_QUERY = 192,
    IDS_SETTINGS_FILE = 197,
    IDS_EMPTY_500 = 500,
    IDS_UNINSTALL_ENTRY = 32779,
    IDS_STRING_32780 = 32780,
    IDS_DESKTOP_SHORTCUT_SWITCH = 32781,
};

// The text of string `id`; an unknown id gives the empty string.
QString loadString(int id);

// Texts the player sees that have no number of their own, each written once here.
enum class Text : int
{
    // The question box's title when none is given.
    NoticeTitle,
    // The exit question; %1 in ExitQuestion is the window text (IDS_WINDOW_TEXT).
    CloseTitle,
    ExitQuestion,
    // The change of server's question.
    ChangeServerTitle,
    ChangeServerQuestion,
    // The uninstall question; %1 is the game's name (IDS_GAME_NAME).
    UninstallTitle,
    UninstallQuestion,
    // Tooltips of the main window's title buttons.
    ChangeServerTip,
    BossKeyTip,
    FullScreenTip,
    RefreshTip,
    ClearCacheTip,
    // The tray menu's items.
    TrayToggle,
    TrayClearCache,
    TrayExit,
    // The tray menu's player items, above TrayExit.
    TrayMute,
    TrayScreenshot,
    TrayAutostart,
    // Notices after a screenshot; %1 is the file's or the folder's path.
    ScreenshotSaved,
    ScreenshotDiskFull,
    ScreenshotFolderUnwritable,
    ScreenshotFailed,
    // The notice when the autostart entry could not be written or removed.
    AutostartFailed,
    // The pages as the note on a renderer's end names them, and what the game page's error page
    // adds.
    LoginPageName,
    GamePageName,
    GamePageRecoveryHint,
    // The error page after a renderer ended twice within a minute (the address follows its label).
    PageFailedTitle,
    PageFailedExplanation,
    PageFailedAddress,
};

// The text `id` stands for.
QString text(Text id);

// Scheme, host and port of the maker's portal: $CORVALIN_PORTAL_URL, else the built-in default.
QString portalBaseUrl();

// Base address of the update server, no trailing separator: $CORVALIN_UPDATE_URL, else default.
QString updateBaseUrl();

} // namespace Res
