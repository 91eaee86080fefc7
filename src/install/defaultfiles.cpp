#include "install/defaultfiles.h"

#include "install/logcategory.h"
#include "install/unzip.h"
#include "platform/filetree.h"
#include "res/resources.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kUnpackedMarker = 1001;

} // namespace

void extractDefaultFiles(const QString& installFolder)
{
    extractDefaultFilesFrom(installFolder,
                            Res::loadResource(Res::Kind::Zip, Res::IDR_ZIP_DEFAULTS));
}

void extractDefaultFilesFrom(const QString& installFolder, const QByteArray& archiveBytes)
{
    const QString res = installFolder + QStringLiteral("/res");

    if (Settings::number(Settings::kDefaultFilesUnpacked) == kUnpackedMarker)
        return;

    if (!QFileInfo::exists(res))
        QDir().mkdir(res);
    // Unpacking replaces files and deletes data.zip: through a link in place of either folder
    // that would be done to a folder of somebody else's. The marker stays unset, so a later
    // start tries again.
    for (const QString& folder : {installFolder, res}) {
        if (!Platform::isOwnFolder(folder)) {
            qCWarning(lcInstall).noquote()
                << QStringLiteral("default files not unpacked: %1 is not a folder "
                                  "of ours (a link, or missing)")
                       .arg(folder);
            return;
        }
    }

    if (ZipArchive* archive =
            openArchiveFromMemory(archiveBytes.constData(), archiveBytes.size())) {
        // The archive and the folder are both given: this cannot fail.
        static_cast<void>(setExtractFolder(archive, res));
        const int count = memberInfo(archive, -1).valueOr({}).index;
        for (int i = 0; i < count; ++i) {
            const auto member = memberInfo(archive, i);
            // A member that cannot be read, or written, is left out, silently: the others are
            // unpacked all the same.
            if (!member)
                continue;
            const ZipMemberInfo& info = *member;
            // The player's settings survive a later unpacking.
            if (info.name == QLatin1String("systemset.ini") &&
                QFileInfo::exists(res + u'/' + info.name)) {
                continue;
            }
            static_cast<void>(extractMember(archive, i, info.name));
        }
        closeArchive(archive);
    }

    const QString leftover = res + QStringLiteral("/data.zip");
    if (QFileInfo::exists(leftover))
        QFile::remove(leftover);

    Settings::setNumber(Settings::kDefaultFilesUnpacked, kUnpackedMarker);
}
