#include "mainwnd/busyoverlay.h"

#include "res/strings.h"
#include "skin/pictures.h"
#include "skin/skintext.h"

#include <QPainter>

namespace {

constexpr int kFramePictures[] = {Pictures::BusyFrame1, Pictures::BusyFrame2, Pictures::BusyFrame3,
                                  Pictures::BusyFrame4};
constexpr int kFrameLift = 40;
constexpr QSize kTextBox(200, 31);
constexpr int kTextPixels = 14;
// The size of the pane before the main window places it.
constexpr QSize kTemplateSize(474, 298);

} // namespace

BusyOverlay::BusyOverlay(QWidget* owner)
    : SkinWindow(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("busyOverlay"));
    // How the desktop and tests tell it from the main window: by its role, and by its text as
    // its title.
    setWindowRole(QStringLiteral("corvalin-overlay"));
    setWindowTitle(Texts::cleaningCache());
    resize(kTemplateSize);
    // Every pixel is painted; nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);

    m_mask = loadPicture(Pictures::OverlayMask);
    for (size_t i = 0; i < m_frames.size(); ++i)
        m_frames[i] = loadPicture(kFramePictures[i]);
    // One constant opacity for the whole window.
    setWindowOpacity(kOpacity / 255.0);

    m_timer.setObjectName(QStringLiteral("animationTimer"));
    m_timer.setInterval(kFramePeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &BusyOverlay::showNextFrame);
}

BusyOverlay::~BusyOverlay() = default;

void BusyOverlay::showNextFrame()
{
    // After the fourth picture the step is 5, which this turns back to 1, so the index below stays
    // within 0 to 3.
    if (m_frameStep < 1 || m_frameStep > 4)
        m_frameStep = 1;
    m_currentFrame = m_frameStep - 1;
    const QRect frame = frameRect();
    if (isVisible() && frame.isValid())
        repaint(frame);
    ++m_frameStep;
}

void BusyOverlay::showOver(QWidget* window)
{
    // The outer geometry includes the window manager's title bar and borders, so the pane covers
    // those too.
    setGeometry(window->frameGeometry());
    // The step is not reset, so a second showing goes on from the picture where the last one
    // stopped.
    m_timer.start();
    show();
    raise();
}

void BusyOverlay::hideOverlay()
{
    m_timer.stop();
    hide();
}

int BusyOverlay::currentFramePicture() const
{
    return m_frames[size_t(m_currentFrame)].isNull() ? 0 : kFramePictures[m_currentFrame];
}

QRect BusyOverlay::frameRect() const
{
    const QImage& current = m_frames[size_t(m_currentFrame)];
    if (current.isNull())
        return {};
    // Size in logical pixels, as width() and height() are; raw pixels would put a high-density
    // picture off centre.
    const QSize frame = current.deviceIndependentSize().toSize();
    return {QPoint((width() - frame.width()) / 2, (height() - frame.height()) / 2 - kFrameLift),
            frame};
}

QRect BusyOverlay::textRect() const
{
    // In a 474 by 298 pane the box starts at x = (474 - 200) / 2 = 137 and y = (298 - 31) / 2 =
    // 133, rounded down.
    return {QPoint((width() - kTextBox.width()) / 2, (height() - kTextBox.height()) / 2), kTextBox};
}

void BusyOverlay::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_mask.isNull()) {
        painter.setBrushOrigin(rect().topLeft());
        painter.fillRect(rect(), QBrush(m_mask));
    }
    const QRect frame = frameRect();
    if (frame.isValid())
        painter.drawImage(frame.topLeft(), m_frames[size_t(m_currentFrame)]);
    SkinText::draw(painter, textRect(), Texts::cleaningCache(),
                   SkinText::arialFont(kTextPixels, false), QColor(255, 245, 211),
                   Qt::AlignHCenter);
}
