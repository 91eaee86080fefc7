#pragma once

#include "mainwnd/keybindings.h"
#include "skin/titlebuttons.h"

#include <QPixmap>
#include <QWidget>

#include <array>

class PictureButton;
class WindowDrag;

// The main window's title strip: three pictures tiled across its 30 pixels, nine picture buttons
// hanging from its right end, and the handle that drags the restored window. A double-click on
// it asks for the other of the maximised and restored presentations.
class TitleBar final : public QWidget
{
    Q_OBJECT

public:
    // The buttons (TitleBar::CloseButton, ...); their names, pictures and places are in
    // skin/titlebuttons.h.
    using Control = TitleButtons::Id;
    using enum TitleButtons::Id;
    static constexpr int kHeight = 30;

    // `window` is the main window: the strip's parent and what it drags.
    explicit TitleBar(QWidget* window);

    // Loads the strip's and the buttons' pictures and the buttons' tooltips, naming the keys of
    // the last showKeys() (the defaults before).
    void loadPictures();
    // The boss-key and full-screen buttons name the keys of `keys` in their tooltips and, where
    // their pictures show a key, on their faces (drawn anew for a key the pictures do not show).
    void showKeys(const KeyBindings& keys);

    PictureButton* button(Control id) const;
    // Shows the restore button for the maximised window, the maximise button for the restored one.
    void setMaximized(bool maximized);
    // A maximised or full-screen window is not dragged.
    void setDraggable(bool draggable);

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void layoutButtons();
    void nameKeys();

    // The buttons that name a key, and the key each names now (empty: not yet loaded).
    struct KeyButton
    {
        Control button;
        HotKey command;
        QString named;
    };
    std::array<KeyButton, 2> m_keyButtons{
        {{BossKeyButton, HotKey::BossKey, {}}, {FullScreenButton, HotKey::FullScreen, {}}}};
    KeyBindings m_keys;
    bool m_loaded = false;

    QPixmap m_left;
    QPixmap m_middle;
    QPixmap m_right;
    WindowDrag* m_drag = nullptr;
};
