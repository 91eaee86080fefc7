#include "update/updatefinish.h"

#include "platform/filecopy.h"
#include "platform/process.h"
#include "update/fileversion.h"
#include "update/md5.h"
#include "update/updatelog.h"

#include <exception>
#include <unistd.h>

namespace {

const QString kSeparator = QStringLiteral("=====================");

// The exception's message is fetched into a buffer of this many characters, terminator included.
constexpr qsizetype kMessageBuffer = 255;

} // namespace

void FinishUpdate(const QString& targetPath)
{
    FinishUpdate(targetPath, Platform::copyFileOver);
}

void FinishUpdate(const QString& targetPath, const UpdateCopy& copy)
{
    try {
        const QString ownPath = Platform::executablePath();
        const int error = copy(ownPath, targetPath);
        if (error == 0) {
            WriteUpdateLog(QStringLiteral("Finish download,current file md5=") +
                           ComputeFileMd5(targetPath));
            WriteUpdateLog(QStringLiteral("Update success.Current Version:") +
                           GetFileVersionText(targetPath));
            WriteUpdateLog(kSeparator);
            Platform::startProcess(targetPath);
            // The hand-over is complete: end at once, without the normal shutdown.
            ::_exit(0);
        }
        WriteUpdateLog(QStringLiteral("Update failure.Error Code:") + QString::number(error));
        WriteUpdateLog(kSeparator);
    } catch (const std::exception& e) {
        WriteUpdateLog(QStringLiteral("Try Commond -d Exception"));
        WriteUpdateLog(QString::fromLocal8Bit(e.what()).left(kMessageBuffer - 1));
    }
}
