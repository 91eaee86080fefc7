#include "support/testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        return true;
    qWarning("cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
    return false;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool placeFixture(const QString& fixture, const QString& to, const QString& home)
{
    QDirIterator it(fixture, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    bool any = false;
    while (it.hasNext()) {
        const QString file = it.next();
        QByteArray bytes = readBytes(file);
        bytes.replace("@HOME@", QFile::encodeName(home));
        if (!writeBytes(to + u'/' + QDir(fixture).relativeFilePath(file), bytes))
            return false;
        any = true;
    }
    return any;
}

QStringList fileTree(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

QMap<QString, QByteArray> fingerprint(const QString& root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        struct stat st;
        const int mode = ::lstat(QFile::encodeName(info.filePath()).constData(), &st) == 0
                             ? int(st.st_mode & 07777)
                             : -1;
        QByteArray content = QByteArray::number(mode, 8) + ' ';
        if (info.isSymLink())
            content += "link to " + QFile::encodeName(info.symLinkTarget());
        else if (info.isDir())
            content += "folder";
        else
            content += readBytes(info.filePath());
        entries.insert(QDir(root).relativeFilePath(info.filePath()), content);
    }
    return entries;
}
