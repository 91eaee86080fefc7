/*
 * Copies the running executable over the target, logs the outcome and starts the target once the
 * copy succeeds. The copy step is a parameter; the one-argument form supplies the platform's own.
 */
#include "update/updatefinish.h"

#include "platform/filecopy.h"
#include "platform/process.h"
#include "update/fileversion.h"
#include "update/md5.h"
#include "update/updatelog.h"

#include <exception>

namespace {

const QString kSeparator = QStringLiteral("=====================");

// The exception's message is fetched into a buffer of this many characters, terminator included.
constexpr qsizetype kMessageBuffer = 255;

} // namespace

bool finishUpdate(const QString& targetPath)
{
    return finishUpdate(targetPath, Platform::copyFileOver);
}

bool finishUpdate(const QString& targetPath, const UpdateCopy& copy)
{
    try {
        const QString ownPath = Platform::executablePath();
        const int error = copy(ownPath, targetPath);
        if (error == 0) {
            // Digest and version are read from the target after the copy, so the log describes the
            // installed file.
            writeUpdateLog(QStringLiteral("Finish download,current file md5=") +
                           computeFileMd5(targetPath));
            writeUpdateLog(QStringLiteral("Update success.Current Version:") +
                           fileVersionText(targetPath));
            // Written before the start, so this block is complete before the new process runs.
            writeUpdateLog(kSeparator);
            Platform::startProcess(targetPath);
            return true;
        }
        writeUpdateLog(QStringLiteral("Update failure.Error Code:") + QString::number(error));
        writeUpdateLog(kSeparator);
    } catch (const std::exception& e) {
        // An exception after the copy also ends here, so false does not prove that the target is
        // unchanged.
        writeUpdateLog(QStringLiteral("Try Commond -d Exception"));
        writeUpdateLog(QString::fromLocal8Bit(e.what()).left(kMessageBuffer - 1));
    }
    return false;
}
