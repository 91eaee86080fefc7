// What the browser engine's set-up did, seen from a process of its own (both decisions are made
// once per process):
//   corvalin-engine-probe            runs the process set-up twice, as a client start could, and
//                                    prints QTWEBENGINE_DISABLE_SANDBOX and
//                                    QTWEBENGINE_CHROMIUM_FLAGS, a line each (empty when unset);
//   corvalin-engine-probe rendering  shows a red page in the client's profile and prints the
//                                    rendering choice, the top-level window's surface type, whether
//                                    the page's red reached the screen, and the GL renderer.
#include "web/webprofile.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QString glRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return QStringLiteral("none");
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    return QString::fromLatin1(text ? text : "none");
}

bool centreIsRed(QWidget* view)
{
    const QImage shot =
        view->screen()->grabWindow(view->winId(), 0, 0, view->width(), view->height()).toImage();
    if (shot.isNull())
        return false;
    const QColor c = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

int probeRendering(int argc, char** argv)
{
    prepareBrowserEngine();
    QApplication app(argc, argv);
    const QString renderer = glRenderer();

    QWebEngineView view;
    view.setPage(new QWebEnginePage(clientWebProfile(), &view));
    view.resize(320, 240);
    view.show();
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&loaded](bool ok) { loaded = ok; });
    view.setHtml(QStringLiteral("<html><body style='margin:0;background:#f00'></body></html>"));

    // The page's frames arrive on their own time: look until the red is on screen.
    bool red = false;
    QDeadlineTimer deadline(20000);
    while (!red && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        red = loaded && view.isVisible() && centreIsRed(&view);
    }
    const char* choice = "";
    switch (chooseBrowserRendering()) {
    case BrowserRendering::OpenGL:
        choice = "opengl";
        break;
    case BrowserRendering::Software:
        choice = "software";
        break;
    case BrowserRendering::AsConfigured:
        choice = "as-configured";
        break;
    }
    const bool glSurface =
        view.windowHandle() && view.windowHandle()->surfaceType() != QSurface::RasterSurface;
    std::printf("%s\n%s\n%d\n%s\n", choice, glSurface ? "gl" : "raster", red ? 1 : 0,
                qPrintable(renderer));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "rendering") == 0) {
        int qtArgc = 1;
        return probeRendering(qtArgc, argv);
    }
    prepareBrowserEngine();
    prepareBrowserEngine();
    const char* sandbox = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::printf("%s\n%s\n", sandbox ? sandbox : "", flags ? flags : "");
    return 0;
}
