#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Moves a frameless window while the left button is held on a handle (the window itself or a
// title bar) and the pointer moves. Presses that a child control takes never reach the handle, so
// the controls on it keep their clicks. Events are watched, never consumed: the handle still sees
// its presses and double-clicks.
class WindowDrag final : public QObject
{
    Q_OBJECT

public:
    // `threshold`: how far (Manhattan length) the pointer must travel before the window follows;
    // 0 moves it at once. A threshold keeps a double-click one.
    WindowDrag(QWidget* handle, QWidget* window, int threshold = 0);

    // A disabled drag ends at once and starts no new one (a maximised window stays put).
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    bool isDragging() const { return m_dragging; }

    // Ends a drag or a pending press without moving anything.
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window = nullptr;
    int m_threshold = 0;
    bool m_enabled = true;
    bool m_pending = false;
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_offset; // pointer's global position minus the window's position at the press
};
