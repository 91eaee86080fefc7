#pragma once

#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <memory>

class ButtonToolTip;

// The skinned push button. It draws itself from three PNG pictures (normal, hover, pressed): at
// its first paint after loadStateImages() it takes a snapshot of its parent's own painting under
// it and composes the three faces over that snapshot once; every later paint copies one ready
// face. The face shown is the pressed one while the button is held down, else the hover one
// while the pointer is over it, else the normal one. No focus mark, text or border is drawn.
//
// Clicks arrive as the ordinary clicked() signal; a double-click counts as two clicks. The
// button shows a hand cursor and, when setTooltipText() gave it a text, a tooltip that is made
// anew on every visit of the pointer and shows after it rests 2000 ms.
//
// The caller names the button for what it does (setObjectName("closeButton")), which is how tests
// find it.
class PictureButton final : public QPushButton
{
    Q_OBJECT

public:
    explicit PictureButton(QWidget* parent = nullptr);
    ~PictureButton() override;

    // Loads the hover, normal and pressed pictures, in that order, and returns whether the hover
    // picture loaded. Faces already composed stay as they are.
    bool loadStateImages(int normalId, int hoverId, int pressedId);
    // Takes three pictures drawn by the caller instead (same sizes and device pixel ratio rules
    // as loaded ones). Unlike a load, faces already composed are composed again from them, over
    // the snapshot of the parent taken before.
    void setStateImages(const QImage& normal, const QImage& hover, const QImage& pressed);

    // An empty text does nothing. Otherwise the tooltip is created if there is none, takes the
    // text, and is switched on or off by `activate`.
    void setTooltipText(const QString& text, bool activate = true);

    QString tooltipText() const { return m_tooltipText; }
    bool isComposed() const { return m_composed; }
    bool isHovered() const { return m_hover; }
    // The tooltip object of the current visit; null for a button without tooltip text.
    QObject* tooltipControl() const;

    // Tooltip delays, in milliseconds: how long the pointer rests before the tip shows, and how
    // long the tip stays.
    static constexpr int kTooltipInitialDelay = 2000;
    static constexpr int kTooltipShowTime = 20000;
    // How long the pointer is inside before the button counts as hovered.
    static constexpr int kHoverTime = 1;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void compose();
    QPixmap face(const QImage& picture) const;
    void startTracking();
    void onHover();

    bool m_composed = false;
    bool m_hover = false;
    bool m_tracking = false;
    // Loaded by loadStateImages(); until then the button draws nothing.
    bool m_loaded = false;
    QImage m_hoverImage;
    QImage m_normalImage;
    QImage m_pressedImage;
    QString m_tooltipText;
    std::unique_ptr<ButtonToolTip> m_tooltip;
    QPixmap m_background;
    QPixmap m_normalFace;
    QPixmap m_pressedFace;
    QPixmap m_hoverFace;
    const QPixmap* m_currentFace = nullptr;
    QTimer m_hoverTimer;
};
