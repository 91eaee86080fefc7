#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// The main window's three keys, F5, F10 and F11 without modifiers, taken before the page sees
// them. While registered, a press of one of them while `window` is the active window becomes a
// hot key; F10 (the boss key) is also grabbed from the X server, so that it still arrives while
// the window is hidden or minimised. A key that another program already grabs is left to it.
class CHotKeys final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    enum Id : int
    {
        HOTKEY_REFRESH = 1,
        HOTKEY_BOSS = 2,
        HOTKEY_FULLSCREEN = 3,
    };

    // `onHotKey` gets the identifier, on the window's thread, after the key event has been handled.
    CHotKeys(QWidget* window, std::function<void(int id)> onHotKey);
    ~CHotKeys() override;

    void Register();
    void Unregister();
    bool IsRegistered() const { return m_registered; }
    // Whether the X server gave F10 to this process.
    bool IsBossKeyGrabbed() const { return m_grabbedModifiers != 0; }

    // The identifier of `key`, or 0 for other keys.
    static int IdOfKey(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void GrabBossKey();
    void UngrabBossKey();
    void Fire(int id);

    QPointer<QWidget> m_window;
    std::function<void(int)> m_onHotKey;
    bool m_registered = false;
    quint8 m_keycode = 0;
    quint32 m_root = 0;
    // Bit i set: modifier combination i of the grab list is ours.
    unsigned m_grabbedModifiers = 0;
};
