// The floor the client's page timings and memory are held against: one bare browser view with a
// persistent profile, started with Qt's defaults (QT_QUICK_BACKEND, when set, picks its drawing)
// and sized like the client's views: the login panel's page area, then the whole work area once the
// page heads for the game, or, with "sized", as soon as the first page has loaded (so that the game
// page then loads in a window that is already on screen at its size: the engine's own floor for the
// hand-off). With "quick" the view is the engine's Qt Quick one (WebEngineView in a QQuickView)
// instead of the widget, sized and driven the same way.
//
//   bench_bareview <address> <profile folder> [sized] [quick]
//
// Driven by bench/run-bench.py, which times it through the pages' own beacons, and by
// bench/run-steady.py, which hides and shows its window by writing "hide" and "show" lines to its
// standard input (the floor's stand-in for the client's boss key and tray icon).

#include <QApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>
#include <unistd.h>

namespace {

// The client's login page area inside its launcher.
constexpr QSize kLoginViewSize(986, 526);

template <typename Window> void showAtGameSize(Window* view)
{
    if (view->windowState() & Qt::WindowMaximized)
        return;
    if (QScreen* screen = view->screen())
        view->setGeometry(screen->availableGeometry());
    view->showMaximized();
}

// Window commands on standard input, one per line; an ended input (no driver) stops nothing.
template <typename Window> void followCommands(Window* view)
{
    auto* commands = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(commands, &QSocketNotifier::activated, qApp, [view, commands] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            commands->setEnabled(false);
            return;
        }
        const QByteArray command = QByteArray(line, int(n)).trimmed();
        if (command == "hide")
            view->hide();
        else if (command == "show")
            view->showMaximized();
    });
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

// The Qt Quick view: the same profile settings, the same sizes, the same commands.
constexpr char kQuickView[] = R"(
import QtQuick
import QtWebEngine

WebEngineView {
    profile: WebEngineProfile {
        storageName: "bareview"
        persistentStoragePath: folder + "/storage"
        cachePath: folder + "/cache"
        httpCacheType: WebEngineProfile.DiskHttpCache
        persistentCookiesPolicy: WebEngineProfile.ForcePersistentCookies
    }
    url: address
    onNavigationRequested: function(request) {
        if (request.isMainFrame && request.url.toString().indexOf("play_gamecode") >= 0)
            host.gameSize()
    }
    onLoadingChanged: function(info) {
        if (info.status === WebEngineView.LoadSucceededStatus)
            host.loaded()
    }
}
)";

class QuickHost final : public QObject
{
    Q_OBJECT
public:
    explicit QuickHost(QQuickView* view, bool sizedEarly)
        : m_view(view)
        , m_sizedEarly(sizedEarly)
    {}

    Q_INVOKABLE void gameSize() { showAtGameSize(m_view); }
    Q_INVOKABLE void loaded()
    {
        if (m_sizedEarly)
            QTimer::singleShot(500, m_view, [this] { showAtGameSize(m_view); });
    }

private:
    QQuickView* m_view;
    bool m_sizedEarly;
};

int runQuick(const QUrl& address, const QString& folder, bool sizedEarly)
{
    QQuickView view;
    QuickHost host(&view, sizedEarly);
    view.rootContext()->setContextProperty(QStringLiteral("host"), &host);
    view.rootContext()->setContextProperty(QStringLiteral("address"), address);
    view.rootContext()->setContextProperty(QStringLiteral("folder"), folder);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    component.setData(kQuickView, QUrl());
    auto* root = qobject_cast<QQuickItem*>(component.create(view.rootContext()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    view.setContent(QUrl(), &component, root);
    view.resize(kLoginViewSize);
    view.show();
    followCommands(&view);
    return qApp->exec();
}

} // namespace

int main(int argc, char* argv[])
{
    bool sizedEarly = false;
    bool quick = false;
    bool usage = argc < 3;
    for (int i = 3; i < argc; ++i) {
        if (qstrcmp(argv[i], "sized") == 0)
            sizedEarly = true;
        else if (qstrcmp(argv[i], "quick") == 0)
            quick = true;
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: %s <address> <profile folder> [sized] [quick]\n", argv[0]);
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

    if (quick)
        QtWebEngineQuick::initialize();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (quick)
        return runQuick(address, folder, sizedEarly);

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
    followCommands(&view);
    if (sizedEarly) {
        // After the login page has been shown at its own size (its start is timed to that), and
        // well before the page heads for the game.
        QObject::connect(&view, &QWebEngineView::loadFinished, &view, [&view] {
            QTimer::singleShot(500, &view, [&view] { showAtGameSize(&view); });
        });
    }

    return app.exec();
}

#include "bench_bareview.moc"
