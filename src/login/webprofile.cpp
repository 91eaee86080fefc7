/*
 * Readies the process for the web engine and hands out one profile kept on disk.
 * PrepareBrowserEngine has to run before the application object is built and ClientWebProfile
 * after it, since the profile becomes that object's child.
 */
#include "login/webprofile.h"

#include "app/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineProfile>

#include <cstdio>
#include <unistd.h>

void PrepareBrowserEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    static bool announced = false;
    if (::geteuid() == 0) {
        // Set on every call as root; only the notice is limited to once.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (!announced) {
            std::fputs("corvalin: running as root: the browser sandbox is turned off\n", stderr);
            std::fflush(stderr);
            announced = true;
        }
    }
}

QString ClientWebProfileFolder()
{
    return GetUserDataFolder() + QStringLiteral("webengine");
}

QWebEngineProfile* ClientWebProfile()
{
    static QWebEngineProfile* profile = nullptr;
    if (profile)
        return profile;

    const QString folder = ClientWebProfileFolder();
    QDir().mkpath(folder);
    // A profile given a storage name can write to disk; one built without a name keeps everything
    // in memory.
    profile = new QWebEngineProfile(QStringLiteral("corvalin"), QCoreApplication::instance());
    profile->setPersistentStoragePath(folder + QStringLiteral("/storage"));
    profile->setCachePath(folder + QStringLiteral("/cache"));
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    // The game-window role runs in a process of its own: the login's session must be on disk.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    // Clears the static pointer when the application object deletes the profile, so a later call
    // cannot return a dangling one.
    QObject::connect(profile, &QObject::destroyed, [] { profile = nullptr; });
    return profile;
}
