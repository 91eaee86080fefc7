#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QImage>
#include <QRect>

#include <array>
#include <memory>

// The busy overlay: a translucent dark pane over the main window while a manual cache cleaning
// runs, with a four-frame busy animation and the cleaning text in its middle. A frameless tool
// window owned by the main window, so that it stays above it; it has no controls, and while it
// is shown it takes the clicks and keys meant for the main window.
class BusyOverlay final : public QDialog
{
    Q_OBJECT

public:
    enum : int
    {
        IDD = 274,
        TIMER_OVERLAY = 5000,
    };
    static constexpr int kFramePeriodMs = 200;
    static constexpr int kOpacity = 229; // out of 255

    // `owner` is the main window.
    explicit BusyOverlay(QWidget* owner);
    ~BusyOverlay() override;

    // Creation as a modeless dialog: initialises the pane, which stays hidden.
    bool createWindow();
    bool onInitDialog();

    // The animation timer; only TIMER_OVERLAY exists.
    void startTimerFor(int id, int periodMs);
    void stopTimer(int id);
    bool isTimerRunning() const { return m_timer.isActive(); }
    // One tick: the frame of the current step is shown, and the step moves on.
    void onTimer(int id);

    // A cleaning starts: the pane covers `window` exactly, animates and shows.
    void showOver(QWidget* window);
    // The cleaning is done: the animation stops and the pane hides.
    void hideOverlay();

    // The picture number of the frame drawn now (0 when it failed to load), the step the next
    // tick shows, and where painting puts the frame and the text.
    int currentFramePicture() const;
    int frameStep() const { return m_frameStep; }
    QRect frameRect() const;
    QRect textRect() const;

public slots:
    // Neither Escape nor Enter ends the pane: only the cleaning's end hides it.
    void accept() override {}
    void reject() override {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<QImage> m_mask;
    std::array<std::unique_ptr<QImage>, 4> m_frames;
    const QImage* m_currentFrame = nullptr;
    qint32 m_frameStep = 1;
    QBasicTimer m_timer;
};
