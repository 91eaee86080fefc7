#pragma once

#include "login/keepopendialog.h"
#include <QBrush>

#include <QImage>
#include <QRegion>

#include <memory>

class LauncherWindow;
class PictureButton;
class QKeyEvent;
class LoginBrowser;

// The login panel: a frameless window as large as the launcher that lies exactly over it. Only
// the login page and the minimise and close buttons are part of it; everywhere else (the key
// colour green) the pointer passes through to the launcher. It is drawn at 250/255 opacity.
// It owns the browser host that shows the login page, forwards the page's editing keys, swallows
// Space and Escape, and hands the game address to the launcher when the login reaches it.
class LoginPanel final : public KeepOpenDialog
{
    Q_OBJECT

public:
    // Control numbers of the two buttons (also their object names).
    static constexpr int IDC_MINIMIZE = 1016;
    static constexpr int IDC_CLOSE = 1027;
    // The key colour: the panel's background, never shown.
    static constexpr QRgb kKeyColour = 0xff00ff00;

    // `parent` is the launcher; any other window leaves the panel without one.
    explicit LoginPanel(QWidget* parent);
    ~LoginPanel() override;

    // Sets the panel up (size, browser, first navigation, buttons) without showing it. False
    // when it was done already.
    bool createWindow();

    // Puts the panel over the launcher at the launcher's size and shows it while the launcher
    // shows. Does nothing without a launcher.
    void followLauncher();

    // The panel's commands: IDC_MINIMIZE, IDC_CLOSE and the login's navigation command.
    void onCommand(int id);

    LoginBrowser* webForm() const { return m_webForm.get(); }
    PictureButton* minimizeButton() const { return m_minimizeButton; }
    PictureButton* closeButton() const { return m_closeButton; }
    // The part of the panel that shows and takes the pointer (panel coordinates).
    QRegion visibleShape() const { return m_shape; }

public slots:
    void accept() override {}
    void reject() override {}

protected:
    bool onInitDialog();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The keyboard table; true when the key is taken here.
    bool preTranslateKey(QWidget* receiver, QKeyEvent* event);
    bool forwardKeyToPage(QWidget* receiver, QKeyEvent* event);
    void updateShape();

    LauncherWindow* m_launcher = nullptr;
    PictureButton* m_minimizeButton = nullptr;
    PictureButton* m_closeButton = nullptr;
    QBrush m_brushBackground;
    std::unique_ptr<LoginBrowser> m_webForm;
    QRegion m_shape;
    bool m_created = false;
    bool m_forwarding = false;
};

// The points of `image` that are not fully transparent.
QRegion opaqueRegion(const QImage& image);
