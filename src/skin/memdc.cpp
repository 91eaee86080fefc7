#include "skin/memdc.h"

#include <QPagedPaintDevice>

namespace {

QRect clipBox(const QPainter& target)
{
    if (target.hasClipping())
        return target.clipBoundingRect().toAlignedRect();
    const QPaintDevice* device = target.device();
    return target.transform().inverted().mapRect(QRect(0, 0, device->width(), device->height()));
}

} // namespace

CMyMemDC::CMyMemDC(QPainter* target, const QRect& area)
    : m_target(target)
{
    if (!m_target || !m_target->isActive())
        return;
    m_area = area.isEmpty() ? clipBox(*m_target) : area;
    if (dynamic_cast<QPagedPaintDevice*>(m_target->device()))
        return;
    const qreal ratio = m_target->device()->devicePixelRatioF();
    m_offscreenBitmap = QPixmap(m_area.size() * ratio);
    m_offscreenBitmap.setDevicePixelRatio(ratio);
    m_offscreenBitmap.fill(Qt::transparent);
    m_offscreen = m_painter.begin(&m_offscreenBitmap);
    if (m_offscreen)
        m_painter.translate(-m_area.topLeft());
}

CMyMemDC::~CMyMemDC()
{
    if (!m_offscreen)
        return;
    m_painter.end();
    const QPainter::CompositionMode mode = m_target->compositionMode();
    m_target->setCompositionMode(QPainter::CompositionMode_Source);
    m_target->drawPixmap(m_area.topLeft(), m_offscreenBitmap);
    m_target->setCompositionMode(mode);
}

QPixmap CMyMemDC::snapshot() const
{
    return m_offscreen ? m_offscreenBitmap.copy() : QPixmap();
}
