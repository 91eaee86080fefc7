#include "mainwnd/hotkeys.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
// Xlib's names that collide with the toolkit's.
#undef KeyPress
#undef KeyRelease
#undef None
#undef Bool
#undef Status
#undef FocusIn
#undef FocusOut

#include <cstdlib>

namespace {

// Caps Lock and Num Lock must not keep the key from arriving.
constexpr quint16 kModifierCombos[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                       XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

QNativeInterface::QX11Application* x11()
{
    return qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

} // namespace

CHotKeys::CHotKeys(QWidget* window, std::function<void(int id)> onHotKey)
    : m_window(window)
    , m_onHotKey(std::move(onHotKey))
{}

CHotKeys::~CHotKeys()
{
    Unregister();
}

int CHotKeys::IdOfKey(int key)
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

void CHotKeys::Register()
{
    if (m_registered)
        return;
    m_registered = true;
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
    GrabBossKey();
}

void CHotKeys::Unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    UngrabBossKey();
    if (qApp) {
        qApp->removeNativeEventFilter(this);
        qApp->removeEventFilter(this);
    }
}

void CHotKeys::GrabBossKey()
{
    auto* native = x11();
    if (!native)
        return;
    xcb_connection_t* connection = native->connection();
    m_keycode = XKeysymToKeycode(native->display(), XK_F10);
    if (!connection || m_keycode == 0)
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    m_grabbedModifiers = 0;
    for (unsigned i = 0; i < std::size(kModifierCombos); ++i) {
        const auto cookie =
            xcb_grab_key_checked(connection, 0, m_root, kModifierCombos[i], m_keycode,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie))
            std::free(error); // another program holds it
        else
            m_grabbedModifiers |= 1u << i;
    }
}

void CHotKeys::UngrabBossKey()
{
    auto* native = x11();
    if (!native || m_grabbedModifiers == 0)
        return;
    xcb_connection_t* connection = native->connection();
    for (unsigned i = 0; i < std::size(kModifierCombos); ++i) {
        if (m_grabbedModifiers & (1u << i))
            xcb_ungrab_key(connection, m_keycode, m_root, kModifierCombos[i]);
    }
    xcb_flush(connection);
    m_grabbedModifiers = 0;
}

void CHotKeys::Fire(int id)
{
    // Acted on after the key's own event, never inside the event dispatch.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (m_registered && m_onHotKey)
                m_onHotKey(id);
        },
        Qt::QueuedConnection);
}

bool CHotKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int id = IdOfKey(key->key());
    if (id == 0 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !m_window ||
        QApplication::activeWindow() != m_window)
        return QObject::eventFilter(watched, event);
    // Taken at its first stop (the window), so neither the page nor the dialog sees it.
    if (type == QEvent::KeyPress)
        Fire(id);
    return true;
}

bool CHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
    if (eventType != "xcb_generic_event_t" || m_grabbedModifiers == 0)
        return false;
    auto* generic = static_cast<xcb_generic_event_t*>(message);
    const quint8 type = generic->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(generic);
    if (key->event != m_root || key->detail != m_keycode)
        return false;
    if (type == XCB_KEY_PRESS)
        Fire(HOTKEY_BOSS);
    return true;
}
