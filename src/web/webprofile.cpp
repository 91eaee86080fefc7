#include "web/webprofile.h"

#include "platform/debugsink.h"
#include "settings/settings.h"
#include "web/cookiejournal.h"
#include "web/logcategory.h"

#include <QCoreApplication>
#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QWebEngineProfile>

#include <optional>
#include <unistd.h>

namespace {

constexpr char kProcessPerSite[] = "--process-per-site";
constexpr char kDisableFeatures[] = "--disable-features=";
// After five hidden minutes the engine would wake a page's timers once a minute.
constexpr char kIntensiveThrottling[] = "IntensiveWakeUpThrottling";

// GL_RENDERER of a throw-away context (the shared one stays untouched for the engine); empty
// when no OpenGL context can be made current.
QString openGlRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return {};
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = QString::fromLatin1(text ? text : "");
    context.doneCurrent();
    return renderer;
}

} // namespace

QByteArray withEngineSwitches(const QByteArray& given)
{
    QList<QByteArray> words = given.split(' ');
    words.removeAll(QByteArray());
    // One renderer process per site: the game page then starts in the process the login page
    // already runs in, rather than in a new one.
    if (!words.contains(kProcessPerSite))
        words << kProcessPerSite;
    // A game counts down while its window is hidden: its timers keep firing once a second.
    // (The engine takes one list of disabled features: the player's own list is kept.)
    bool listed = false;
    for (QByteArray& word : words) {
        if (!word.startsWith(kDisableFeatures))
            continue;
        listed = true;
        QList<QByteArray> features = word.mid(int(sizeof kDisableFeatures) - 1).split(',');
        features.removeAll(QByteArray());
        if (!features.contains(kIntensiveThrottling))
            word = kDisableFeatures + (features << kIntensiveThrottling).join(',');
    }
    if (!listed)
        words << QByteArray(kDisableFeatures) + kIntensiveThrottling;
    return words.join(' ');
}

void prepareBrowserEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            withEngineSwitches(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));

    static bool announced = false;
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (!announced) {
            Platform::reportToUser(
                QStringLiteral("running as root: the browser sandbox is turned off"));
            announced = true;
        }
    }
}

bool isSoftwareRasterizer(const QString& glRenderer)
{
    static const QLatin1String kSoftware[] = {
        QLatin1String("llvmpipe"), QLatin1String("softpipe"), QLatin1String("swrast"),
        QLatin1String("software rasterizer"), QLatin1String("swiftshader")};
    for (const QLatin1String& name : kSoftware) {
        if (glRenderer.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

BrowserRendering chooseBrowserRendering()
{
    static std::optional<BrowserRendering> chosen;
    if (chosen)
        return *chosen;
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
        !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) {
        chosen = BrowserRendering::AsConfigured;
        return *chosen;
    }
    const QString renderer = openGlRenderer();
    if (renderer.isEmpty() || isSoftwareRasterizer(renderer)) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        qCDebug(lcWeb).noquote() << QStringLiteral(
                                        "browser pages drawn in software (OpenGL renderer: %1)")
                                        .arg(renderer.isEmpty() ? QStringLiteral("none")
                                                                : renderer);
        chosen = BrowserRendering::Software;
    } else {
        chosen = BrowserRendering::OpenGL;
    }
    return *chosen;
}

namespace {

// A profile named "corvalin" whose first files land in `folder`. The engine writes a new
// profile's preferences first where Qt's standard data location puts a profile of its name, and
// only later where setPersistentStoragePath() moves it: for the construction the standard
// location (<data home>/<organization>/<application>) is pointed at `folder`, so that no engine
// file lands outside the client's own profile folder.
QWebEngineProfile* constructedInside(const QString& folder)
{
    // The engine starts with its first profile and names its processes after the application
    // then: a profile kept in memory, which writes nothing, starts it under the real name.
    {
        QWebEngineProfile starter;
    }
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString inside =
        folder.startsWith(dataHome + u'/') ? folder.mid(dataHome.size() + 1) : QString();
    const qsizetype slash = inside.indexOf(u'/');
    if (slash > 0) {
        QCoreApplication::setOrganizationName(inside.left(slash));
        QCoreApplication::setApplicationName(inside.mid(slash + 1));
    }
    auto* profile = new QWebEngineProfile(QStringLiteral("corvalin"), QCoreApplication::instance());
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    return profile;
}

} // namespace

QString clientWebProfileFolder()
{
    return userDataFolder() + QStringLiteral("webengine");
}

QWebEngineProfile* clientWebProfile()
{
    static QWebEngineProfile* profile = nullptr;
    if (profile)
        return profile;

    chooseBrowserRendering();
    const QString folder = clientWebProfileFolder();
    QDir().mkpath(folder);
    profile = constructedInside(folder);
    profile->setPersistentStoragePath(folder + QStringLiteral("/storage"));
    profile->setCachePath(folder + QStringLiteral("/cache"));
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    // The game-window role runs in a process of its own: the login's session must be on disk.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    // Known in memory, from what the disk holds now on: a game window of another process gets them
    // from here (SessionShare), as the disk lags behind. Before the profile's first page.
    new CookieJournal(profile);
    QObject::connect(profile, &QObject::destroyed, [] { profile = nullptr; });
    return profile;
}
