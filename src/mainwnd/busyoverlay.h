#pragma once

#include "skin/skinwindow.h"

#include <QImage>
#include <QRect>
#include <QTimer>

#include <array>

// The busy overlay: a translucent dark pane over the main window while a manual cache cleaning
// runs, with a four-frame busy animation and the cleaning text in its middle. A frameless tool
// window owned by the main window, so that it stays above it; it has no controls, and while it
// is shown it takes the clicks and keys meant for the main window.
class BusyOverlay final : public SkinWindow
{
    Q_OBJECT

public:
    static constexpr int kFramePeriodMs = 200;
    static constexpr int kOpacity = 229; // out of 255

    // `owner` is the main window. The pane starts hidden.
    explicit BusyOverlay(QWidget* owner);
    ~BusyOverlay() override;

    // Moves the animation on every kFramePeriodMs while the pane is shown.
    QTimer* animationTimer() { return &m_timer; }
    bool isAnimating() const { return m_timer.isActive(); }
    // One step of the animation: the frame of the current step is shown, and the step moves on.
    void showNextFrame();

    // The picture number of the frame drawn now (0 when it failed to load), the step the next
    // tick shows, and where painting puts the frame and the text.
    int currentFramePicture() const;
    int frameStep() const { return m_frameStep; }
    QRect frameRect() const;
    QRect textRect() const;

public slots:
    // A cleaning starts: the pane covers `window` exactly, animates and shows.
    void showOver(QWidget* window);
    // The cleaning is done: the animation stops and the pane hides.
    void hideOverlay();

protected:
    // A close request of the window manager does not end the pane in the middle of a cleaning:
    // only the cleaning's end hides it.
    void closeRequested() override {}
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_mask;
    std::array<QImage, 4> m_frames;
    int m_currentFrame = 0; // index into m_frames
    qint32 m_frameStep = 1;
    QTimer m_timer;
};
