#pragma once

#include "mainwnd/keybindings.h"

#include <QObject>
#include <QPointer>

class QWidget;

// The main window's keys (KeyBindings: F5, the player's boss, full-screen and screenshot keys, the
// zoom keys), taken before the page sees them while the window is the active window, and Ctrl with
// the mouse wheel over the window, which zooms. The owner registers the keys when the window
// becomes active and unregisters them when it stops being active, so that they are never taken
// from another program; a key the display server addresses to the window counts as the window's
// even before the toolkit reports the activation, and so does one addressed to a box modal for the
// window alone (the game page's question), which holds the keyboard in the window's place (all but
// F5: the page is not reloaded while it waits for the answer).
class HotKeys final : public QObject
{
    Q_OBJECT

public:
    // `window` is the main window, which also owns the keys.
    explicit HotKeys(QWidget* window);
    ~HotKeys() override;

    void setBindings(const KeyBindings& bindings) { m_bindings = bindings; }
    const KeyBindings& bindings() const { return m_bindings; }

    void registerKeys();
    void unregisterKeys();
    bool isRegistered() const { return m_registered; }

signals:
    // A key arrived, on the window's thread, after the key's own event has been handled.
    void activated(HotKey command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fire(HotKey command);
    bool isOurs(const QObject* watched) const;
    static bool isQuestionOfWindow(const QObject* watched, const QObject* handle);
    bool takeWheel(QObject* watched, QEvent* event);

    QPointer<QWidget> m_window;
    KeyBindings m_bindings;
    bool m_registered = false;
    int m_wheelRemainder = 0; // a touchpad's small steps add up to a wheel's notch
};
