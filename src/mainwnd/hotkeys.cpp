#include "mainwnd/hotkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

HotKeys::HotKeys(QWidget* window)
    : QObject(window)
    , m_window(window)
{}

HotKeys::~HotKeys()
{
    unregisterKeys();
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
    if (m_registered)
        return;
    m_registered = true;
    qApp->installEventFilter(this);
}

void HotKeys::unregisterKeys()
{
    if (!m_registered)
        return;
    m_registered = false;
    if (qApp)
        qApp->removeEventFilter(this);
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
    if (id == 0 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !m_window ||
        QApplication::activeWindow() != m_window)
        return QObject::eventFilter(watched, event);
    // Taken at its first stop (the window), so neither the page nor the dialog sees it.
    if (type == QEvent::KeyPress)
        fire(id);
    return true;
}
