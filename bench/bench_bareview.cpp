// The floor the client's page timings and memory are held against: one bare browser view with a
// persistent profile, started the way the client starts its engine and sized like the client's
// views (the login panel's page area, then the whole work area once the page heads for the game).
//
//   bench_bareview <address> <profile folder>
//
// Driven by bench/run-bench.py, which times it through the pages' own beacons.

#include <QApplication>
#include <QScreen>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <unistd.h>

namespace {

// The client's login page area inside its launcher.
constexpr QSize kLoginViewSize(986, 526);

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
        if (isMainFrame && url.toString().contains(QLatin1String("play_gamecode")) &&
            !m_view->isMaximized()) {
            if (QScreen* screen = m_view->screen())
                m_view->setGeometry(screen->availableGeometry());
            m_view->showMaximized();
        }
        return true;
    }

private:
    QWebEngineView* m_view;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <address> <profile folder>\n", argv[0]);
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

    return app.exec();
}
