#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// The main window's three keys, F5, F10 and F11 without modifiers, taken before the page sees
// them while the window is the active window. The owner registers them when the window becomes
// active and unregisters them when it stops being active, so that the keys are never taken from
// another program; a key the display server addresses to the window counts as the window's even
// before the toolkit reports the activation.
class HotKeys final : public QObject
{
    Q_OBJECT

public:
    enum Id : int
    {
        HOTKEY_REFRESH = 1,
        HOTKEY_BOSS = 2,
        HOTKEY_FULLSCREEN = 3,
    };

    // `window` is the main window, which also owns the keys.
    explicit HotKeys(QWidget* window);
    ~HotKeys() override;

    void registerKeys();
    void unregisterKeys();
    bool isRegistered() const { return m_registered; }

    // The identifier of `key`, or 0 for other keys.
    static int idOfKey(int key);

signals:
    // A key arrived, on the window's thread, after the key's own event has been handled.
    void activated(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fire(int id);

    QPointer<QWidget> m_window;
    bool m_registered = false;
};
