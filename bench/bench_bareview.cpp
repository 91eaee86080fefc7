// The floor the client's page timings and memory are held against: one bare browser view with a
// persistent profile, started with Qt's defaults (QT_QUICK_BACKEND, when set, picks its drawing)
// and sized like the client's views: the login panel's page area, then the whole work area once the
// page heads for the game, or, with "sized", as soon as the first page has loaded (so that the game
// page then loads in a window that is already on screen at its size: the engine's own floor for the
// hand-off).
//
//   bench_bareview <address> <profile folder> [sized]
//
// Driven by bench/run-bench.py, which times it through the pages' own beacons, and by
// bench/run-steady.py, which hides and shows its window by writing "hide" and "show" lines to its
// standard input (the floor's stand-in for the client's boss key and tray icon).

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <unistd.h>

namespace {

// The client's login page area inside its launcher.
constexpr QSize kLoginViewSize(986, 526);

void showAtGameSize(QWebEngineView* view)
{
    if (view->isMaximized())
        return;
    if (QScreen* screen = view->screen())
        view->setGeometry(screen->availableGeometry());
    view->showMaximized();
}

class Page final : public QWebEnginePage
{
public:
    Page(QWebEngineProfile* profile, QWebEngineView* view)
        : QWebEnginePage(profile, view)
        , m_view(view)
    {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        Q_UNUSED(type);
        // The game is shown in a maximised window in the client; the same size here keeps the
        // paint and memory figures comparable.
        if (isMainFrame && url.toString().contains(QLatin1String("play_gamecode")))
            showAtGameSize(m_view);
        return true;
    }

private:
    QWebEngineView* m_view;
};

} // namespace

int main(int argc, char* argv[])
{
    const bool sizedEarly = argc == 4 && qstrcmp(argv[3], "sized") == 0;
    if (argc != 3 && !sizedEarly) {
        std::fprintf(stderr, "usage: %s <address> <profile folder> [sized]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium cannot sandbox its renderers for root; the client turns it off the same way.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    const QUrl address = QUrl::fromUserInput(QString::fromLocal8Bit(argv[1]));
    const QString folder = QString::fromLocal8Bit(argv[2]);

    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    auto* profile = new QWebEngineProfile(QStringLiteral("bareview"), &app);
    profile->setPersistentStoragePath(folder + QStringLiteral("/storage"));
    profile->setCachePath(folder + QStringLiteral("/cache"));
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);

    QWebEngineView view;
    view.setPage(new Page(profile, &view));
    view.resize(kLoginViewSize);
    view.show();
    view.load(address);
    // Window commands on standard input, one per line; an ended input (no driver) stops nothing.
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &view, [&view, &commands] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            commands.setEnabled(false);
            return;
        }
        const QByteArray command = QByteArray(line, int(n)).trimmed();
        if (command == "hide")
            view.hide();
        else if (command == "show")
            view.showMaximized();
    });
    if (sizedEarly) {
        // After the login page has been shown at its own size (its start is timed to that), and
        // well before the page heads for the game.
        QObject::connect(&view, &QWebEngineView::loadFinished, &view, [&view] {
            QTimer::singleShot(500, &view, [&view] { showAtGameSize(&view); });
        });
    }

    return app.exec();
}
