#pragma once

#include <QByteArray>
#include <QObject>

class QWidget;

// Where a skinned window's named controls are, published for other processes (a player's
// assistive tools, the tests that drive the shipped client) as the UTF-8 property
// _CORVALIN_CONTROLS of the window's native window. One line per entry, "objectName x y w h" in
// the window's native pixels, relative to the window: first the window itself ("0 0 w h"), then
// each visible picture button of that window that has an object name. Buttons of the window's
// own child windows (its question box, its overlay) are theirs, not its.
//
// Rewritten once per turn of the event loop after the window is shown or resized, or a button is
// shown, hidden, moved, resized or renamed; and only when the text changed. Nothing is sent for a
// window that has no native window yet, nor without a window system.
class ControlMap final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kProperty = "_CORVALIN_CONTROLS";

    // Publishes the controls of top-level `window` for as long as it lives.
    static void attach(QWidget* window);
    // A control of `window` changed its place or visibility.
    static void controlChanged(QWidget* window);

    // The text as it would be published now.
    static QByteArray describe(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ControlMap(QWidget* window);
    void schedule();
    void publish();

    QWidget* m_window = nullptr;
    QByteArray m_published;
    bool m_pending = false;
};
