#include "mainwnd/hotkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

HotKeys::HotKeys(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    // Watching from the start: a key can reach the window before the toolkit has processed the
    // window's activation.
    qApp->installEventFilter(this);
}

HotKeys::~HotKeys()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

int HotKeys::idOfKey(int key)
{
    switch (key) {
    case Qt::Key_F5:
        return HOTKEY_REFRESH;
    case Qt::Key_F10:
        return HOTKEY_BOSS;
    case Qt::Key_F11:
        return HOTKEY_FULLSCREEN;
    default:
        return 0;
    }
}

void HotKeys::registerKeys()
{
    m_registered = true;
}

void HotKeys::unregisterKeys()
{
    m_registered = false;
}

void HotKeys::fire(int id)
{
    // Acted on after the key's own event, never inside the event dispatch.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (m_registered)
                emit activated(id);
        },
        Qt::QueuedConnection);
}

bool HotKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int id = idOfKey(key->key());
    if (id == 0 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !m_window)
        return QObject::eventFilter(watched, event);
    // The display server hands the window its keys only while the window holds the keyboard
    // focus, so a key addressed to it finds the window active even when the toolkit has not yet
    // processed the activation.
    const QObject* const handle = m_window->windowHandle();
    const bool addressedToWindow = handle != nullptr && watched == handle;
    if (!addressedToWindow && !(m_registered && QApplication::activeWindow() == m_window))
        return QObject::eventFilter(watched, event);
    if (addressedToWindow)
        m_registered = true;
    // Taken at its first stop (the window), so neither the page nor the dialog sees it.
    if (type == QEvent::KeyPress)
        fire(id);
    return true;
}
