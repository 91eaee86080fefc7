/*
 * Turns mouse events on the handle into window moves through an event filter. A left press stores
 * the pointer position and makes a drag pending, a move that reaches the threshold makes it
 * active, and a release, double-click, hide or cancel() ends both states.
 */
#include "skin/windowdrag.h"

#include <QMouseEvent>
#include <QWidget>

WindowDrag::WindowDrag(QWidget* handle, QWidget* window, int threshold)
    : QObject(handle)
    , m_window(window)
    , m_threshold(threshold)
{
    handle->installEventFilter(this);
}

void WindowDrag::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        cancel();
}

void WindowDrag::cancel()
{
    m_pending = false;
    m_dragging = false;
}

bool WindowDrag::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        cancel();
        if (m_enabled && mouse->button() == Qt::LeftButton) {
            m_pressGlobal = mouse->globalPosition().toPoint();
            m_offset = m_pressGlobal - m_window->pos();
            m_pending = true;
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release can go elsewhere, so a move without the left button also ends the drag.
        if (!(mouse->buttons() & Qt::LeftButton)) {
            cancel();
            break;
        }
        const QPoint now = mouse->globalPosition().toPoint();
        if (m_pending && (now - m_pressGlobal).manhattanLength() >= m_threshold) {
            m_pending = false;
            m_dragging = true;
        }
        // Pressing at (500, 300) with the window at (400, 250) stores offset (100, 50); a pointer
        // at (510, 305) then puts the window at (410, 255).
        if (m_dragging)
            m_window->move(now - m_offset);
        break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Hide:
        cancel();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
