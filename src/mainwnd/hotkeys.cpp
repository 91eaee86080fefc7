#include "mainwnd/hotkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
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

void HotKeys::registerKeys()
{
    m_registered = true;
}

void HotKeys::unregisterKeys()
{
    m_registered = false;
}

void HotKeys::fire(HotKey command)
{
    // Acted on after the event, never inside the event dispatch.
    QMetaObject::invokeMethod(
        this,
        [this, command] {
            if (m_registered)
                emit activated(command);
        },
        Qt::QueuedConnection);
}

bool HotKeys::isOurs(const QObject* watched) const
{
    if (!m_window)
        return false;
    if (watched == m_window->windowHandle())
        return true;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    return widget && widget->window() == m_window;
}

bool HotKeys::isQuestionOfWindow(const QObject* watched, const QObject* handle)
{
    // A box modal for the window alone (the page's question) holds the keyboard in its place: the
    // window's keys, the boss key first, still work.
    const auto* window = qobject_cast<const QWindow*>(watched);
    return window && window->modality() == Qt::WindowModal && window->transientParent() == handle;
}

bool HotKeys::takeWheel(QObject* watched, QEvent* event)
{
    auto* wheel = static_cast<QWheelEvent*>(event);
    if ((wheel->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier || !isOurs(watched))
        return false;
    // The pointer over the window makes the wheel the window's, active or not.
    m_wheelRemainder += wheel->angleDelta().y();
    const int notch = QWheelEvent::DefaultDeltasPerStep;
    for (; m_wheelRemainder >= notch; m_wheelRemainder -= notch)
        QMetaObject::invokeMethod(
            this, [this] { emit activated(HotKey::ZoomIn); }, Qt::QueuedConnection);
    for (; m_wheelRemainder <= -notch; m_wheelRemainder += notch)
        QMetaObject::invokeMethod(
            this, [this] { emit activated(HotKey::ZoomOut); }, Qt::QueuedConnection);
    return true;
}

bool HotKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Wheel)
        return takeWheel(watched, event) || QObject::eventFilter(watched, event);
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const std::optional<HotKey> command = m_bindings.commandOf(key->keyCombination());
    if (!command || !m_window)
        return QObject::eventFilter(watched, event);
    // The display server hands the window its keys only while the window holds the keyboard
    // focus, so a key addressed to it finds the window active even when the toolkit has not yet
    // processed the activation.
    const QObject* const handle = m_window->windowHandle();
    // The page waits for its question's answer: it is not reloaded meanwhile.
    const bool toQuestion = handle != nullptr && isQuestionOfWindow(watched, handle);
    if (toQuestion && *command == HotKey::Refresh)
        return QObject::eventFilter(watched, event);
    const bool addressedToWindow = handle != nullptr && (watched == handle || toQuestion);
    if (!addressedToWindow && !(m_registered && QApplication::activeWindow() == m_window))
        return QObject::eventFilter(watched, event);
    if (addressedToWindow)
        m_registered = true;
    // Taken at its first stop (the window), so neither the page nor the window sees it. A held
    // screenshot key takes one picture.
    if (type == QEvent::KeyPress && !(key->isAutoRepeat() && *command == HotKey::Screenshot))
        fire(*command);
    return true;
}
