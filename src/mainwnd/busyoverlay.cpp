#include "mainwnd/busyoverlay.h"

#include "res/strings.h"
#include "skin/gdiplusbitmap.h"
#include "skin/memdc.h"
#include "skin/pictures.h"
#include "skin/skintext.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>

namespace {

constexpr int kFramePictures[] = {Pictures::BusyFrame1, Pictures::BusyFrame2, Pictures::BusyFrame3,
                                  Pictures::BusyFrame4};
constexpr int kFrameLift = 40;
constexpr QSize kTextBox(200, 31);
constexpr int kTextPixels = 14;
// The size dialog template 274 gives before the main window places the pane.
constexpr QSize kTemplateSize(474, 298);

} // namespace

BusyOverlay::BusyOverlay(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("BusyOverlay"));
    // How the desktop and tests tell it from the main window: by its role, and by its text as
    // its title.
    setWindowRole(QStringLiteral("corvalin-overlay"));
    setWindowTitle(Res::loadString(Res::IDS_CLEANING_TEXT));
    resize(kTemplateSize);
    // Every pixel is painted; nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

BusyOverlay::~BusyOverlay() = default;

bool BusyOverlay::createWindow()
{
    return onInitDialog();
}

bool BusyOverlay::onInitDialog()
{
    m_mask = loadPngImage(Pictures::OverlayMask);
    for (size_t i = 0; i < m_frames.size(); ++i)
        m_frames[i] = loadPngImage(kFramePictures[i]);
    m_currentFrame = m_frames[0].get();
    m_frameStep = 1;
    // One constant opacity for the whole window.
    setWindowOpacity(kOpacity / 255.0);
    return true;
}

void BusyOverlay::startTimerFor(int id, int periodMs)
{
    if (id == TIMER_OVERLAY)
        m_timer.start(periodMs, this);
}

void BusyOverlay::stopTimer(int id)
{
    if (id == TIMER_OVERLAY)
        m_timer.stop();
}

void BusyOverlay::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId())
        onTimer(TIMER_OVERLAY);
    else
        QDialog::timerEvent(event);
}

void BusyOverlay::onTimer(int id)
{
    if (id != TIMER_OVERLAY)
        return;
    if (m_frameStep < 1 || m_frameStep > 4)
        m_frameStep = 1;
    m_currentFrame = m_frames[size_t(m_frameStep - 1)].get();
    const QRect frame = frameRect();
    if (isVisible() && frame.isValid())
        repaint(frame);
    ++m_frameStep;
}

void BusyOverlay::showOver(QWidget* window)
{
    setGeometry(window->frameGeometry());
    startTimerFor(TIMER_OVERLAY, kFramePeriodMs);
    show();
    raise();
}

void BusyOverlay::hideOverlay()
{
    stopTimer(TIMER_OVERLAY);
    hide();
}

int BusyOverlay::currentFramePicture() const
{
    for (size_t i = 0; i < m_frames.size(); ++i) {
        if (m_currentFrame && m_frames[i].get() == m_currentFrame)
            return kFramePictures[i];
    }
    return 0;
}

QRect BusyOverlay::frameRect() const
{
    if (!m_currentFrame || m_currentFrame->isNull())
        return {};
    const QSize frame = m_currentFrame->size();
    return {QPoint((width() - frame.width()) / 2, (height() - frame.height()) / 2 - kFrameLift),
            frame};
}

QRect BusyOverlay::textRect() const
{
    return {QPoint((width() - kTextBox.width()) / 2, (height() - kTextBox.height()) / 2), kTextBox};
}

void BusyOverlay::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter target(this);
    CMyMemDC dc(&target, rect());
    QPainter* painter = dc.painter();

    painter->fillRect(rect(), Qt::white);
    if (m_mask && !m_mask->isNull()) {
        painter->setBrushOrigin(rect().topLeft());
        painter->fillRect(rect(), QBrush(*m_mask));
    }
    const QRect frame = frameRect();
    if (frame.isValid())
        painter->drawImage(frame.topLeft(), *m_currentFrame);
    SkinText::draw(*painter, textRect(), Res::loadString(Res::IDS_CLEANING_TEXT),
                   SkinText::arialFont(kTextPixels, false), QColor(255, 245, 211),
                   Qt::AlignHCenter);
}

void BusyOverlay::closeEvent(QCloseEvent* event)
{
    // A close request of the window manager in the middle of a cleaning changes nothing.
    event->ignore();
}
