#include "update/updatefinish.h"

#include "platform/filecopy.h"
#include "platform/folderhandle.h"
#include "platform/process.h"
#include "update/fileversion.h"
#include "update/md5.h"
#include "update/updatelog.h"

#include <QFile>

namespace {

const QString kSeparator = QStringLiteral("=====================");

// A path from the command line as one log line: a line end in it would start a line of its own.
QString oneLine(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    }
    return text;
}

// A line the log cannot take is lost, silently: the hand-over goes on without it.
void log(const QString& message)
{
    static_cast<void>(writeUpdateLog(message));
}

} // namespace

bool isUpdateTarget(const QString& targetPath, const InstalledClient& installed)
{
    // The folder as the copy reaches it: the text before the last name, not a cleaned-up form
    // of it, as ".." after a link leads out of the folder the text seems to name.
    const qsizetype cut = targetPath.lastIndexOf(u'/');
    const QString name = targetPath.mid(cut + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const QString folderPath = cut < 0    ? QStringLiteral(".")
                               : cut == 0 ? QStringLiteral("/")
                                          : targetPath.left(cut);
    const Platform::FolderHandle folder(folderPath);
    if (!folder.isOpen())
        return false;
    const QByteArray entry = QFile::encodeName(name);
    using Type = Platform::FolderHandle::EntryType;
    const Type type = folder.entryType(entry);

    if (!installed.folder.isEmpty() &&
        folder.isSameFolder(Platform::FolderHandle(installed.folder)) &&
        (name == installed.fileName || type == Type::Missing || type == Type::Other)) {
        return true;
    }
    QFile file;
    return type == Type::File && folder.openFile(entry, &file) && hasVersionRecord(file);
}

Platform::Result<void> finishUpdate(const QString& targetPath, const InstalledClient& installed)
{
    if (!isUpdateTarget(targetPath, installed)) {
        log(QStringLiteral("Update refused.Not a client:") + oneLine(targetPath));
        log(kSeparator);
        return Platform::Error<>{0, QStringLiteral("not a client: ") + targetPath};
    }
    return finishUpdate(targetPath, Platform::copyFileOver);
}

Platform::Result<void> finishUpdate(const QString& targetPath, const UpdateCopy& copy)
{
    const QString ownPath = Platform::executablePath();
    const Platform::Result<void> copied = copy(ownPath, targetPath);
    if (!copied) {
        log(QStringLiteral("Update failure.Error Code:") + QString::number(copied.error().kind));
        log(kSeparator);
        return copied;
    }
    log(QStringLiteral("Finish download,current file md5=") + computeFileMd5(targetPath));
    log(QStringLiteral("Update success.Current Version:") + fileVersionText(targetPath));
    log(kSeparator);
    // The update is in place: a client that cannot be started now starts the next time,
    // silently.
    static_cast<void>(Platform::startProcess(targetPath));
    return {};
}
