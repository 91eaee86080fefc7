#include "mainwnd/titlebar.h"

#include "res/strings.h"
#include "skin/picturebutton.h"
#include "skin/pictures.h"
#include "skin/windowdrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {

struct ButtonInfo
{
    TitleBar::Control control;
    const char16_t* name;
};

// In control order, which is also the order of their creation.
constexpr ButtonInfo kButtons[] = {
    {TitleBar::CloseButton, u"closeButton"},
    {TitleBar::MaximizeButton, u"maximizeButton"},
    {TitleBar::RestoreButton, u"restoreButton"},
    {TitleBar::UnusedButton1017, u"unusedButton1017"},
    {TitleBar::MinimizeButton, u"minimizeButton"},
    {TitleBar::ServerButton, u"serverButton"},
    {TitleBar::BossKeyButton, u"bossKeyButton"},
    {TitleBar::FullScreenButton, u"fullScreenButton"},
    {TitleBar::UnusedButton1011, u"unusedButton1011"},
    {TitleBar::RefreshButton, u"refreshButton"},
    {TitleBar::ClearCacheButton, u"clearCacheButton"},
};

struct PlacedButton
{
    TitleBar::Control control;
    int normal, hover, pressed;
    int tooltip;   // a Res::Text, or -1 for none
    int fromRight; // x = strip's right edge - fromRight
    int width, height;
};

// The buttons with pictures and places, in the order their pictures are loaded.
constexpr PlacedButton kPlaced[] = {
    {TitleBar::CloseButton, Pictures::CloseNormal, Pictures::CloseHover, Pictures::ClosePressed, -1,
     28, 28, 26},
    {TitleBar::MaximizeButton, Pictures::MaximiseNormal, Pictures::MaximiseHover,
     Pictures::MaximisePressed, -1, 57, 28, 26},
    {TitleBar::RestoreButton, Pictures::RestoreNormal, Pictures::RestoreHover,
     Pictures::RestorePressed, -1, 57, 28, 26},
    {TitleBar::MinimizeButton, Pictures::MinimiseNormal, Pictures::MinimiseHover,
     Pictures::MinimisePressed, -1, 86, 28, 26},
    {TitleBar::ServerButton, Pictures::ServerNormal, Pictures::ServerHover, Pictures::ServerPressed,
     int(Res::Text::ChangeServerTip), 522, 59, 24},
    {TitleBar::BossKeyButton, Pictures::BossKeyNormal, Pictures::BossKeyHover,
     Pictures::BossKeyPressed, int(Res::Text::BossKeyTip), 294, 97, 24},
    {TitleBar::FullScreenButton, Pictures::FullScreenNormal, Pictures::FullScreenHover,
     Pictures::FullScreenPressed, int(Res::Text::FullScreenTip), 192, 85, 24},
    {TitleBar::RefreshButton, Pictures::RefreshNormal, Pictures::RefreshHover,
     Pictures::RefreshPressed, int(Res::Text::RefreshTip), 458, 78, 24},
    {TitleBar::ClearCacheButton, Pictures::ClearCacheNormal, Pictures::ClearCacheHover,
     Pictures::ClearCachePressed, int(Res::Text::ClearCacheTip), 384, 85, 24},
};

constexpr int kButtonTop = 3;

} // namespace

TitleBar::TitleBar(QWidget* window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("titleBar"));
    for (const ButtonInfo& info : kButtons) {
        auto* button = new PictureButton(this);
        button->setObjectName(QString::fromUtf16(info.name));
        button->setProperty("controlId", int(info.control));
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // The restore button starts hidden; 1011 and 1017 never get pictures or places.
    button(RestoreButton)->hide();
    button(UnusedButton1011)->hide();
    button(UnusedButton1017)->hide();
    // The move starts once the pointer really moves, so that a double-click stays one.
    m_drag = new WindowDrag(this, window, QApplication::startDragDistance());
}

PictureButton* TitleBar::button(Control control) const
{
    for (const ButtonInfo& info : kButtons) {
        if (info.control == control)
            return findChild<PictureButton*>(QString::fromUtf16(info.name),
                                             Qt::FindDirectChildrenOnly);
    }
    return nullptr;
}

void TitleBar::loadPictures()
{
    for (const PlacedButton& placed : kPlaced) {
        PictureButton* b = button(placed.control);
        b->loadStateImages(placed.normal, placed.hover, placed.pressed);
        if (placed.tooltip >= 0)
            b->setTooltipText(Res::text(Res::Text(placed.tooltip)), true);
    }
    m_left = QPixmap::fromImage(loadPicture(Pictures::TitleLeft));
    m_middle = QPixmap::fromImage(loadPicture(Pictures::TitleMiddle));
    m_right = QPixmap::fromImage(loadPicture(Pictures::TitleRight));
    update();
}

void TitleBar::setMaximized(bool maximized)
{
    layoutButtons();
    button(MaximizeButton)->setVisible(!maximized);
    button(RestoreButton)->setVisible(maximized);
    update();
}

void TitleBar::setDraggable(bool draggable)
{
    m_drag->setEnabled(draggable);
}

void TitleBar::layoutButtons()
{
    const int right = width();
    for (const PlacedButton& placed : kPlaced)
        button(placed.control)
            ->setGeometry(right - placed.fromRight, kButtonTop, placed.width, placed.height);
}

void TitleBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The buttons hang from the right edge, also when the size arrives late.
    layoutButtons();
}

void TitleBar::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (m_left.isNull() || m_middle.isNull() || m_right.isNull())
        return;
    QPainter p(this);
    // Sizes in device-independent pixels: @2x pictures cover the same places, finer.
    const QSize left = m_left.deviceIndependentSize().toSize();
    const QSize middle = m_middle.deviceIndependentSize().toSize();
    const QSize right = m_right.deviceIndependentSize().toSize();
    // Each piece is tiled from its own top-left corner.
    p.drawTiledPixmap(QRect(QPoint(0, 0), left), m_left);
    const int middleWidth = width() - right.width() - left.width();
    if (middleWidth > 0)
        p.drawTiledPixmap(QRect(left.width(), 0, middleWidth, middle.height()), m_middle);
    p.drawTiledPixmap(QRect(QPoint(width() - right.width(), 0), right), m_right);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}
