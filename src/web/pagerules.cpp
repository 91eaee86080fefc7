#include "web/pagerules.h"

#include "web/logcategory.h"

#include <QWebEngineSettings>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#include <QWebEngineProfile>
#endif

namespace {

bool isWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void answerPermissions(QWebEnginePage* page, const PermissionGate& gate)
{
    // The only place that knows both engines' permission interfaces.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // A decision kept on disk would outlive the maker's sites it was made for.
    page->profile()->setPersistentPermissionsPolicy(
        QWebEngineProfile::PersistentPermissionsPolicy::StoreInMemory);
    QObject::connect(page, &QWebEnginePage::permissionRequested, page,
                     [gate](QWebEnginePermission permission) {
                         using Type = QWebEnginePermission::PermissionType;
                         PagePermission kind = PagePermission::Other;
                         switch (permission.permissionType()) {
                         case Type::Notifications:
                             kind = PagePermission::Notifications;
                             break;
                         case Type::MouseLock:
                             kind = PagePermission::PointerLock;
                             break;
                         case Type::ClipboardReadWrite:
                             kind = PagePermission::ClipboardReadWrite;
                             break;
                         default:
                             break;
                         }
                         if (gate && gate(kind, permission.origin())) {
                             permission.grant();
                             return;
                         }
                         qCDebug(lcWeb).noquote() << QStringLiteral("权限请求已拒绝:%1 %2")
                                                         .arg(int(permission.permissionType()))
                                                         .arg(permission.origin().toString());
                         permission.deny();
                     });
#else
    // This engine has no clipboard permission: its settings decide (applyPageRules()).
    QObject::connect(
        page, &QWebEnginePage::featurePermissionRequested, page,
        [page, gate](const QUrl& origin, QWebEnginePage::Feature feature) {
            PagePermission kind = PagePermission::Other;
            if (feature == QWebEnginePage::Notifications)
                kind = PagePermission::Notifications;
            else if (feature == QWebEnginePage::MouseLock)
                kind = PagePermission::PointerLock;
            if (gate && gate(kind, origin)) {
                page->setFeaturePermission(origin, feature,
                                           QWebEnginePage::PermissionGrantedByUser);
                return;
            }
            qCDebug(lcWeb).noquote()
                << QStringLiteral("权限请求已拒绝:%1 %2").arg(int(feature)).arg(origin.toString());
            page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
        });
#endif
}

void allowWhatGamesUse(QWebEngineSettings* settings)
{
    // A game client, not a browser tab: the game's music and sounds start as its page loads.
    // The switch is the page's, so frames of other sites on the game's page may sound without a
    // click too; the player's mute (QWebEnginePage::setAudioMuted) silences all of them.
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // Reading what the player copied elsewhere stays refused: neither engine's clipboard switch
    // is set, since both hold for the whole page, frames of other sites included, and without a
    // gesture. Writing through the clipboard's API is the client's (ClientPage), on the player's
    // gesture; execCommand('copy') on a click the engine allows without either switch.
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
}

} // namespace

void applyPageRules(QWebEnginePage* page, NavigationPolicy::Role role, PermissionGate gate)
{
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    if (role == NavigationPolicy::Role::Game)
        allowWhatGamesUse(settings);
    answerPermissions(page, gate);
}

NavigationPolicy::Verdict NavigationPolicy::judge(const Navigation& navigation) const
{
    const QUrl& url = navigation.url;
    const QString address = url.toString(QUrl::FullyEncoded);
    const QString scheme = url.scheme();
    if (!isWebScheme(scheme)) {
        // The blank page, the client's own pages (an error page it writes) and, in frames,
        // what the engine itself allows there.
        if (address == QLatin1String("about:blank") || address == QLatin1String("about:srcdoc"))
            return Verdict::Load;
        if (scheme == QLatin1String("data") &&
            (!navigation.isMainFrame || navigation.type == QWebEnginePage::NavigationTypeTyped))
            return Verdict::Load;
        if (scheme == QLatin1String("blob") && !navigation.isMainFrame)
            return Verdict::Load;
        qCDebug(lcWeb).noquote() << QStringLiteral("非网页地址未打开:%1").arg(address);
        return Verdict::Refuse;
    }
    return m_role == Role::Login ? judgeLogin(navigation, address) : judgeGame(navigation, address);
}

NavigationPolicy::Verdict NavigationPolicy::judgeLogin(const Navigation& navigation,
                                                       const QString& address) const
{
    if (address.contains(kGameAddressMarker, Qt::CaseSensitive)) {
        if (!navigation.isMainFrame) {
            qCDebug(lcWeb).noquote() << QStringLiteral("子框架的游戏地址未接受:%1").arg(address);
            return Verdict::Refuse;
        }
        // User info would let "http://maker@other/" read as the maker's address.
        if (m_sites.contains(navigation.url) && navigation.url.userInfo().isEmpty())
            return Verdict::HandOff;
        qCDebug(lcWeb).noquote() << QStringLiteral("站外的游戏地址未接受:%1").arg(address);
        return Verdict::Refuse;
    }
    if (navigation.isMainFrame && navigation.clickedLink && !m_sites.contains(navigation.url)) {
        qCDebug(lcWeb).noquote() << QStringLiteral("站外链接交给浏览器:%1").arg(address);
        return Verdict::OpenExternally;
    }
    return Verdict::Load;
}

NavigationPolicy::Verdict NavigationPolicy::judgeGame(const Navigation& navigation,
                                                      const QString& address) const
{
    // Frames of other sites (advertisements, a chat) load inside the game's page, as anywhere.
    if (!navigation.isMainFrame || m_sites.contains(navigation.url))
        return Verdict::Load;
    if (navigation.byPlayer) {
        qCDebug(lcWeb).noquote() << QStringLiteral("站外链接交给浏览器:%1").arg(address);
        return Verdict::OpenExternally;
    }
    qCDebug(lcWeb).noquote() << QStringLiteral("站外页面未打开:%1").arg(address);
    return Verdict::Refuse;
}

bool NavigationPolicy::allowsNotifications(const QUrl& origin) const
{
    return m_role == Role::Game && m_sites.contains(origin);
}

bool NavigationPolicy::grants(const PermissionRequest& request) const
{
    switch (request.permission) {
    case PagePermission::Notifications:
        return allowsNotifications(request.origin);
    case PagePermission::PointerLock:
    case PagePermission::ClipboardWrite:
        return m_role == Role::Game && m_sites.contains(request.origin) &&
               m_sites.contains(request.gestureOrigin);
    case PagePermission::ClipboardReadWrite:
    case PagePermission::Other:
        break;
    }
    return false;
}
