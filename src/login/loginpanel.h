#pragma once

#include "skin/skinwindow.h"

#include <QImage>
#include <QRegion>

#include <memory>

class LauncherWindow;
class PictureButton;
class QKeyEvent;
class LoginBrowser;

// The login panel: a frameless window as large as the launcher that lies exactly over it. Only
// the login page and the minimise and close buttons are part of it; everywhere else (where the
// key colour would be) the pointer passes through to the launcher, and the points are fully
// transparent. It is drawn at 250/255 opacity.
// It owns the browser host that shows the login page, forwards the page's editing keys, swallows
// Space and Escape, and hands the game address over (handedOff()) when the login reaches it. Its
// close button and a close request ask the exit question (exitConfirmed() on OK).
class LoginPanel final : public SkinWindow
{
    Q_OBJECT

public:
    // `parent` is the launcher; any other window leaves the panel without one.
    explicit LoginPanel(QWidget* parent);
    ~LoginPanel() override;

    // Sets the panel up (size, browser, first navigation, buttons) without showing it. False
    // when it was done already.
    bool setUp();

    // Puts the panel over the launcher at the launcher's size and shows it while the launcher
    // shows. Does nothing without a launcher.
    void followLauncher();

    LoginBrowser* loginBrowser() const { return m_loginBrowser.get(); }
    PictureButton* minimizeButton() const { return m_minimizeButton; }
    PictureButton* closeButton() const { return m_closeButton; }
    // The part of the panel that shows and takes the pointer (panel coordinates).
    QRegion visibleShape() const { return m_shape; }

signals:
    // The login reached the game address `url` (the browser did not load it).
    void handedOff(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The game address the page's main frame headed for: it is handed off.
    void takeNavigation(const QString& url);
    // The keyboard table, before the key reaches its receiver; true when the key is taken here.
    bool takesKey(QWidget* receiver, QKeyEvent* event);
    bool forwardKeyToPage(QWidget* receiver, QKeyEvent* event);
    void updateShape();

    LauncherWindow* m_launcher = nullptr;
    PictureButton* m_minimizeButton = nullptr;
    PictureButton* m_closeButton = nullptr;
    std::unique_ptr<LoginBrowser> m_loginBrowser;
    QRegion m_shape;
    bool m_created = false;
    bool m_forwarding = false;
    // The window manager has the panel as the launcher's transient, not only as the group's.
    bool m_launcherOwned = false;
};

// The points of `image` that are not fully transparent.
QRegion opaqueRegion(const QImage& image);
