#include "update/versioncheck.h"

#include "platform/folders.h"
#include "platform/process.h"
#include "res/strings.h"
#include "update/fileversion.h"
#include "update/logcategory.h"
#include "update/updatelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString versionRequestAddress(const QString& versionText)
{
    return Texts::updateBaseUrl() + u'/' + Texts::versionQuery() + versionText;
}

void checkClientVersion()
{
    const QString logPath = updateLogPath();
    const QFileInfo log(logPath);
    if (log.isFile() && log.size() > kUpdateLogLimit)
        QFile::remove(logPath);

    const QString appData = Platform::appDataFolder();
    const QString cacheFolder = appData + QStringLiteral("/cache");
    if (!appData.isEmpty())
        QDir().mkdir(cacheFolder);
    // The leftover may be this very process: a downloaded client whose hand-over failed runs on
    // as a launcher. A running program's file stays, so that a fresh start of it still works.
    const QString leftover = cacheFolder + Texts::temporaryClientName();
    const QFileInfo leftoverInfo(leftover);
    if (!appData.isEmpty() && leftoverInfo.isFile() &&
        leftoverInfo.canonicalFilePath() !=
            QFileInfo(Platform::executablePath()).canonicalFilePath())
        QFile::remove(leftover);

    const QString request = versionRequestAddress(fileVersionText(Platform::executablePath()));
    qCDebug(lcUpdate).noquote() << QStringLiteral("version check: %1").arg(request);
    // A line the log cannot take is lost, silently: the check goes on without it.
    static_cast<void>(writeUpdateLog(request));
}
