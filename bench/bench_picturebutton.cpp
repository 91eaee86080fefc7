// Painting a composed skinned button, against a bare pixmap copy of the same size measured in the
// same run. Composition happens once, at the first paint; every later paint should cost about one
// copy. Prints the times and their ratios.
//
//   cmake --build build --target bench_picturebutton && build/bin/bench_picturebutton
//
// Without a display it runs on Qt's off-screen platform.

#include "skin/picturebutton.h"
#include "skin/pictures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The same widget machinery with a paint that is exactly one pixmap copy.
class OneCopyWidget final : public QWidget
{
public:
    OneCopyWidget(QWidget* parent, const QPixmap& pixmap)
        : QWidget(parent)
        , m_pixmap(pixmap)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawPixmap(0, 0, m_pixmap);
    }

private:
    QPixmap m_pixmap;
};

// Best of several rounds, in nanoseconds per call.
double measure(const std::function<void()>& call, int calls)
{
    double best = 1e30;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < calls; ++i)
            call();
        best = std::min(best, double(timer.nsecsElapsed()) / calls);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QSize size(256, 112);
    QWidget parent;
    parent.resize(600, 400);
    parent.setAutoFillBackground(true);
    parent.setPalette(QPalette(QColor(40, 30, 20)));

    auto* button = new PictureButton(&parent);
    button->setGeometry(QRect(QPoint(20, 20), size));
    button->loadStateImages(Pictures::MessageBoxBackground, Pictures::MessageBoxBackground,
                            Pictures::MessageBoxBackground);

    QPixmap source(size);
    source.fill(QColor(90, 60, 30));
    auto* reference = new OneCopyWidget(&parent, source);
    reference->setGeometry(QRect(QPoint(20, 200), size));

    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);

    // First paint: snapshot of the parent and the three faces.
    QElapsedTimer first;
    first.start();
    button->render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
    const double composeNs = double(first.nsecsElapsed());
    if (!button->isComposed()) {
        std::fprintf(stderr, "the button did not compose its faces\n");
        return 1;
    }

    const int calls = 2000;
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const double bare = measure([&] { painter.drawPixmap(0, 0, source); }, calls);
    painter.end();
    const double buttonPaint = measure(
        [&] { button->render(&target, QPoint(), QRegion(), QWidget::RenderFlags()); }, calls);
    const double onePaint = measure(
        [&] { reference->render(&target, QPoint(), QRegion(), QWidget::RenderFlags()); }, calls);

    std::printf("face size %dx%d\n", size.width(), size.height());
    std::printf("bare drawPixmap                 %10.0f ns\n", bare);
    std::printf("one-copy widget paint           %10.0f ns\n", onePaint);
    std::printf("composed button paint           %10.0f ns\n", buttonPaint);
    std::printf("first paint (composition)       %10.0f ns\n", composeNs);
    std::printf("button paint / bare drawPixmap  %10.2f\n", buttonPaint / bare);
    std::printf("button paint / one-copy widget  %10.2f\n", buttonPaint / onePaint);
    std::printf("first paint / button paint      %10.2f\n", composeNs / buttonPaint);
    return 0;
}
