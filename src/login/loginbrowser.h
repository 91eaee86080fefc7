#pragma once

#include "web/browserhost.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// Command sent to the host window before every navigation; the address is in
// g_strLastNavigateUrl.
inline constexpr int ID_LOGIN_NAVIGATE = 10001;

// The address of the latest navigation that a login form reported to its host window.
extern QString g_strLastNavigateUrl;

// The browser host of the login panel. The page stays hidden until its first document has
// loaded; that moment also runs the client version check, once per object. Every navigation is
// reported to the host window with command 10001 (a CommandEvent, sent synchronously), and a
// navigation whose address contains "play_gamecode" is cancelled: the host takes it from
// g_strLastNavigateUrl as the game address.
class LoginBrowser final : public BrowserHost
{
    Q_OBJECT

public:
    explicit LoginBrowser(QWebEngineProfile* profile = nullptr);

    // The login panel's window; receives command 10001.
    QPointer<QWidget> m_hostWnd;
    // 1 once the version check has run for this object.
    int m_versionCheckDone = 0;
    // The version check run at the first document-complete (CheckClientVersion; tests replace it).
    std::function<void()> m_versionCheck;

protected:
    QWidget* hostWindow() const override { return m_hostWnd; }
    void onDocumentComplete(QString url) override;
    void onBeforeNavigate(QString url, bool* cancel) override;
};
