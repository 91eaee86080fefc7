#include "update/updatefinish.h"

#include "platform/filecopy.h"
#include "platform/folderhandle.h"
#include "platform/process.h"
#include "update/fileversion.h"
#include "update/md5.h"
#include "update/updatelog.h"

#include <QFile>

#include <exception>

namespace {

const QString kSeparator = QStringLiteral("=====================");

// The exception's message is fetched into a buffer of this many characters, terminator included.
constexpr qsizetype kMessageBuffer = 255;

// A path from the command line as one log line: a line end in it would start a line of its own.
QString oneLine(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    }
    return text;
}

void logException(const std::exception& e)
{
    writeUpdateLog(QStringLiteral("Try Commond -d Exception"));
    writeUpdateLog(QString::fromLocal8Bit(e.what()).left(kMessageBuffer - 1));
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

bool finishUpdate(const QString& targetPath, const InstalledClient& installed)
{
    try {
        if (!isUpdateTarget(targetPath, installed)) {
            writeUpdateLog(QStringLiteral("Update refused.Not a client:") + oneLine(targetPath));
            writeUpdateLog(kSeparator);
            return false;
        }
    } catch (const std::exception& e) {
        logException(e);
        return false;
    }
    return finishUpdate(targetPath, Platform::copyFileOver);
}

bool finishUpdate(const QString& targetPath, const UpdateCopy& copy)
{
    try {
        const QString ownPath = Platform::executablePath();
        const int error = copy(ownPath, targetPath);
        if (error == 0) {
            writeUpdateLog(QStringLiteral("Finish download,current file md5=") +
                           computeFileMd5(targetPath));
            writeUpdateLog(QStringLiteral("Update success.Current Version:") +
                           fileVersionText(targetPath));
            writeUpdateLog(kSeparator);
            Platform::startProcess(targetPath);
            return true;
        }
        writeUpdateLog(QStringLiteral("Update failure.Error Code:") + QString::number(error));
        writeUpdateLog(kSeparator);
    } catch (const std::exception& e) {
        logException(e);
    }
    return false;
}
