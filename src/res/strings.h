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

// The main window's title buttons' tooltips; `key` is the name of the button's key ("F10").
QString changeServerTip();
QString bossKeyTip(const QString& key);
QString fullScreenTip(const QString& key);
QString refreshTip();
QString clearCacheTip();

// The picture buttons' names for assistive technology: what each does.
QString closeButtonName();
QString maximiseButtonName();
QString restoreButtonName();
QString minimiseButtonName();
QString changeServerButtonName();
QString bossKeyButtonName();
QString fullScreenButtonName();
QString refreshButtonName();
QString clearCacheButtonName();
QString okButtonName();
QString cancelButtonName();

// The tray menu; `bossKey` is the name of the boss key ("F10").
QString trayToggle(const QString& bossKey);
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
// 开机启动 stayed off: an entry of another program has the client's entry's name, at `path`.
QString autostartEntryInTheWay(const QString& path);

// The pages as the note on a renderer's end names them, what the game page's note adds, and the
// error page after a renderer ended twice within a minute (the address follows its label).
QString loginPageName();
QString gamePageName();
QString gamePageRecoveryHint();
QString pageFailedTitle();
QString pageFailedExplanation();
QString pageFailedAddress();
// What stands in for a page that has shown nothing in time (its server never answered, or the
// page never finished arriving): the login page's notice with its retry control, the game page's.
QString loginUnreachableTitle();
QString gamePageStalledTitle();
QString pageStalledExplanation();
QString loginUnreachableHint();
QString retryLoading();

// The game page's downloads: the notices, and the name of a file the page named nothing usable.
QString downloadSaved(const QString& path);
QString downloadDiskFull(const QString& name);
QString downloadFolderUnwritable(const QString& folder, const QString& name);
QString downloadFailed(const QString& name);
QString downloadRefused(const QString& site);
QString downloadFallbackName();

// The game page's own questions (alert, confirm, prompt) and the question before it is left.
QString pageDialogTitle();
QString confirmLeavePage();

} // namespace Texts
