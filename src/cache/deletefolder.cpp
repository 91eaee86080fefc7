#include "cache/deletefolder.h"

#include "cache/logcategory.h"
#include "platform/folderhandle.h"

#include <QFile>

using Platform::FolderHandle;

namespace {

void logFolder(const QString& path)
{
    qCDebug(lcCache).noquote() << QStringLiteral("开始清理%1文件夹").arg(path);
}

// Works on the folder's handle, never on its path again, so a link swapped in for a subfolder is
// never entered.
void cleanOpenFolder(const FolderHandle& folder, const QString& path)
{
    for (const QByteArray& rawName : folder.entryNames()) {
        const QString name = QFile::decodeName(rawName);
        if (name.compare(QLatin1String("desktop.ini"), Qt::CaseInsensitive) == 0)
            continue;
        const QString childPath = path + u'/' + name;

        const FolderHandle::EntryType type = folder.entryType(rawName);
        if (type == FolderHandle::EntryType::Missing)
            continue; // gone already, another cleaning was faster
        // A file's own mode is never changed: removing its name needs write permission on the
        // folder only, and the file may be a hard link to one outside the cache, whose mode is
        // the same. Only a read-only folder of the cache is made writable, to be emptied.
        if (type == FolderHandle::EntryType::Folder) {
            bool notAFolder = false;
            const FolderHandle child = folder.openFolder(rawName, &notAFolder);
            // Swapped for a link or a file since we looked: removed as such below.
            if (child.isOpen() || !notAFolder) {
                logFolder(childPath);
                if (child.isOpen()) {
                    child.makeWritable();
                    cleanOpenFolder(child, childPath);
                }
                folder.removeFolder(rawName);
                continue;
            }
        }

        if (const int error = folder.removeFile(rawName); error == 0) {
            logFolder(name);
        } else {
            qCDebug(lcCache).noquote()
                << QStringLiteral("***********删除文件:%1失败，错误代码:%2******************")
                       .arg(name, QString::number(error));
        }
    }
}

} // namespace

bool deleteFolderContents(const QString& folder)
{
    logFolder(folder);
    const FolderHandle handle(folder);
    if (!handle.isOpen())
        return false;
    cleanOpenFolder(handle, folder);
    return true;
}
