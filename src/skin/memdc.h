#pragma once

#include <QPainter>
#include <QPixmap>
#include <QRect>

// An off-screen drawing surface for one drawing pass. Drawing through painter() goes to a pixmap
// that covers `area` in the target's own coordinates; when the object goes away the whole area is
// copied onto the target in one block, replacing what was there. On a paged device (a printer or
// a PDF writer) there is nothing to gain, so drawing goes straight to the target and nothing is
// copied at the end.
class CMyMemDC final
{
public:
    // `target` must be active. An empty `area` means the target's clip box (the whole device when
    // the target does not clip).
    explicit CMyMemDC(QPainter* target, const QRect& area = QRect());
    ~CMyMemDC();
    CMyMemDC(const CMyMemDC&) = delete;
    CMyMemDC& operator=(const CMyMemDC&) = delete;

    QPainter* painter() { return m_offscreen ? &m_painter : m_target; }
    QPainter* operator->() { return painter(); }

    bool isOffscreen() const { return m_offscreen; }
    QRect area() const { return m_area; }

    // A copy of what has been drawn so far (null when drawing goes straight to the target).
    QPixmap snapshot() const;

private:
    QPixmap m_offscreenBitmap;
    QPainter m_painter;
    QPainter* m_target = nullptr;
    QRect m_area;
    bool m_offscreen = false;
};
