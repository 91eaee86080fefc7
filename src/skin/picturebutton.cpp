#include "skin/picturebutton.h"

#include "skin/controlmap.h"
#include "skin/pictures.h"

#include <QCursor>
#include <QEnterEvent>
#include <QPainter>
#include <QToolTip>

#include <array>

// The tooltip of one visit of the pointer. It shows once the pointer has rested inside the
// button for the initial delay, goes away on a press or when the pointer leaves, and does not
// come back during the same visit after a press.
class ButtonToolTip final : public QObject
{
public:
    explicit ButtonToolTip(QWidget* tool)
        : m_tool(tool)
    {
        setObjectName(QStringLiteral("tooltip"));
        m_showTimer.setSingleShot(true);
        connect(&m_showTimer, &QTimer::timeout, this, [this] { show(); });
    }
    ~ButtonToolTip() override { hide(); }

    QString text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }
    void setActive(bool active)
    {
        m_active = active;
        if (!active)
            hide();
    }

    // The pointer is inside the tool (it arrived, or it moved).
    void pointerInside()
    {
        if (m_active && !m_shown && !m_pressed)
            m_showTimer.start(PictureButton::kTooltipInitialDelay);
    }
    void pointerPressed()
    {
        m_pressed = true;
        hide();
    }

private:
    void show()
    {
        if (!m_active || m_text.isEmpty() || !m_tool->isVisible())
            return;
        QToolTip::showText(QCursor::pos(), m_text, m_tool, m_tool->rect(),
                           PictureButton::kTooltipShowTime);
        m_shown = true;
    }
    void hide()
    {
        m_showTimer.stop();
        if (m_shown && QToolTip::isVisible() && QToolTip::text() == m_text)
            QToolTip::hideText();
        m_shown = false;
    }

    QWidget* m_tool = nullptr;
    QString m_text;
    QTimer m_showTimer;
    bool m_active = true;
    bool m_shown = false;
    bool m_pressed = false;
};

namespace {

// Each colour channel becomes 1.05 times itself plus 0.05 (on a 0..1 scale), clamped; alpha
// stays. Applied to straight (not premultiplied) colours, like a colour matrix.
QImage brightened(const QImage& picture)
{
    static const std::array<uchar, 256> table = [] {
        std::array<uchar, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const float lit = (float(v) / 255.0f * 1.05f + 0.05f) * 255.0f;
            t[size_t(v)] = uchar(qBound(0, qRound(lit), 255));
        }
        return t;
    }();
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            line[x] = qRgba(table[qRed(c)], table[qGreen(c)], table[qBlue(c)], qAlpha(c));
        }
    }
    return image;
}

} // namespace

PictureButton::PictureButton(QWidget* parent)
    : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setAutoDefault(false);
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(kHoverTime);
    connect(&m_hoverTimer, &QTimer::timeout, this, &PictureButton::onHover);
    connect(this, &QObject::objectNameChanged, this,
            [this] { ControlMap::controlChanged(window()); });
}

PictureButton::~PictureButton() = default;

bool PictureButton::loadStateImages(int normalId, int hoverId, int pressedId)
{
    m_hoverImage = loadPicture(hoverId);
    m_normalImage = loadPicture(normalId);
    m_pressedImage = loadPicture(pressedId);
    m_loaded = true;
    return !m_hoverImage.isNull();
}

void PictureButton::setStateImages(const QImage& normal, const QImage& hover, const QImage& pressed)
{
    m_normalImage = normal;
    m_hoverImage = hover;
    m_pressedImage = pressed;
    m_loaded = true;
    m_normalFace = m_pressedFace = m_hoverFace = QPixmap();
    m_composed = false;
    update();
}

void PictureButton::setTooltipText(const QString& text, bool activate)
{
    if (text.isEmpty())
        return;
    if (!m_tooltip)
        m_tooltip = std::make_unique<ButtonToolTip>(this);
    m_tooltipText = text;
    m_tooltip->setText(text);
    m_tooltip->setActive(activate);
}

QObject* PictureButton::tooltipControl() const
{
    return m_tooltip.get();
}

bool PictureButton::event(QEvent* event)
{
    // The tooltip is our own; the widget's built-in one never shows.
    if (event->type() == QEvent::ToolTip)
        return true;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        ControlMap::controlChanged(window());
        break;
    default:
        break;
    }
    return QPushButton::event(event);
}

QPixmap PictureButton::face(const QImage& picture) const
{
    QPixmap face(m_background.size());
    face.setDevicePixelRatio(m_background.devicePixelRatio());
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, m_background);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Never scaled: a larger button shows the background right of and below the picture.
    painter.drawImage(QPoint(0, 0), picture);
    return face;
}

void PictureButton::compose()
{
    if (m_background.isNull()) {
        // The parent's own painting under the button, taken once in the button's life.
        const qreal ratio = devicePixelRatioF();
        m_background = QPixmap(size() * ratio);
        m_background.setDevicePixelRatio(ratio);
        m_background.fill(Qt::transparent);
        if (QWidget* parent = parentWidget()) {
            parent->render(&m_background, QPoint(), QRegion(geometry()),
                           QWidget::DrawWindowBackground);
        }
    }
    if (m_normalFace.isNull())
        m_normalFace = face(m_normalImage);
    if (m_pressedFace.isNull())
        m_pressedFace = face(m_pressedImage);
    if (m_hoverFace.isNull())
        m_hoverFace = face(m_hoverImage.isNull() ? QImage() : brightened(m_hoverImage));
    if (!m_currentFace)
        m_currentFace = &m_normalFace;
    m_composed = true;
}

void PictureButton::paintEvent(QPaintEvent*)
{
    if (!m_composed && m_loaded)
        compose();
    if (!m_composed)
        return;
    QPainter painter(this);
    const QPixmap* face = isDown() ? &m_pressedFace : (m_hover ? &m_hoverFace : &m_normalFace);
    m_currentFace = face;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, *face);
}

void PictureButton::startTracking()
{
    if (m_tracking)
        return;
    m_tracking = true;
    if (!m_hover)
        m_hoverTimer.start();
}

void PictureButton::onHover()
{
    m_hover = true;
    update();
    // A fresh tooltip for every visit; none at all for a button without text.
    m_tooltip.reset();
    setTooltipText(QString(m_tooltipText), true);
    if (m_tooltip)
        m_tooltip->pointerInside();
}

void PictureButton::enterEvent(QEnterEvent* event)
{
    startTracking();
    QPushButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent* event)
{
    m_hoverTimer.stop();
    m_tracking = false;
    m_hover = false;
    if (m_tooltip)
        m_tooltip->setActive(false);
    update();
    QPushButton::leaveEvent(event);
}

void PictureButton::mouseMoveEvent(QMouseEvent* event)
{
    startTracking();
    if (m_tooltip && m_hover)
        m_tooltip->pointerInside();
    QPushButton::mouseMoveEvent(event);
}

void PictureButton::mousePressEvent(QMouseEvent* event)
{
    if (m_tooltip)
        m_tooltip->pointerPressed();
    QPushButton::mousePressEvent(event);
}

void PictureButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double-click is a press like any other: two clicks, two signals.
    mousePressEvent(event);
}

bool PictureButton::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}
