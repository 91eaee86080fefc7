#include "mainwnd/titlebar.h"

#include "mainwnd/logcategory.h"
#include "res/strings.h"
#include "skin/labelface.h"
#include "skin/picturebutton.h"
#include "skin/pictures.h"
#include "skin/titlebuttons.h"
#include "skin/windowdrag.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

TitleBar::TitleBar(QWidget* window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("titleBar"));
    for (const TitleButtons::Button& info : TitleButtons::kButtons) {
        auto* button = new PictureButton(this);
        button->setObjectName(QString::fromUtf16(info.name));
        button->setAccessibleName(info.accessibleName());
        button->setAutoDefault(false);
        button->setDefault(false);
        // Never the keyboard's: Space and Enter belong to the game.
        button->setFocusPolicy(Qt::NoFocus);
    }
    // The restore button starts hidden.
    button(RestoreButton)->hide();
    // The move starts once the pointer really moves, so that a double-click stays one.
    m_drag = new WindowDrag(this, window, QApplication::startDragDistance());
}

PictureButton* TitleBar::button(Control id) const
{
    for (const TitleButtons::Button& info : TitleButtons::kButtons) {
        if (info.id == id)
            return findChild<PictureButton*>(QString::fromUtf16(info.name),
                                             Qt::FindDirectChildrenOnly);
    }
    return nullptr;
}

void TitleBar::loadPictures()
{
    for (const TitleButtons::Button& placed : TitleButtons::kButtons) {
        PictureButton* b = button(placed.id);
        b->loadStateImages(placed.normal, placed.hover, placed.pressed);
        if (placed.tooltip)
            b->setTooltipText(placed.tooltip(), true);
    }
    m_left = QPixmap::fromImage(loadPicture(Pictures::TitleLeft));
    m_middle = QPixmap::fromImage(loadPicture(Pictures::TitleMiddle));
    m_right = QPixmap::fromImage(loadPicture(Pictures::TitleRight));
    m_loaded = true;
    // The pictures just loaded name the keys they were drawn with.
    for (KeyButton& named : m_keyButtons) {
        const LabelFaces::Face* face =
            LabelFaces::faceOf(TitleButtons::button(named.button).normal);
        named.named = face ? QString::fromUtf16(face->key) : QString();
    }
    nameKeys();
    update();
}

void TitleBar::showKeys(const KeyBindings& keys)
{
    m_keys = keys;
    if (m_loaded)
        nameKeys();
}

void TitleBar::nameKeys()
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    for (KeyButton& named : m_keyButtons) {
        const TitleButtons::Button& placed = TitleButtons::button(named.button);
        const QString key = m_keys.nameOf(named.command);
        PictureButton* b = button(named.button);
        b->setTooltipText(placed.keyTooltip(key), true);
        const LabelFaces::Face* face = LabelFaces::faceOf(placed.normal);
        if (!face || key == named.named)
            continue;
        if (!LabelFaces::hasKeyFont())
            qCDebug(lcMainWnd).noquote()
                << QStringLiteral("title button %1: no P052 font, its key %2 "
                                  "drawn in the nearest serif")
                       .arg(QString::fromUtf16(placed.name), key);
        const auto [normal, hover, pressed] = LabelFaces::pictures(*face, key, ratio);
        b->setStateImages(normal, hover, pressed);
        named.named = key;
    }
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
    for (const TitleButtons::Button& placed : TitleButtons::kButtons)
        button(placed.id)->setGeometry(right - placed.fromRight, TitleButtons::kTop, placed.width,
                                       placed.height);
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
