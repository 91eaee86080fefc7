#pragma once

#include <QByteArrayList>
#include <QString>

class QFile;

namespace Platform {

// An open folder that is walked through its handle, never through its path again: every level
// below it is opened relative to its parent without following links, so a link swapped in for a
// subfolder while the walk runs is never entered and the walk never leaves the tree. Entry names
// are the file system's bytes, which need not be UTF-8 text.
class FolderHandle final
{
public:
    enum class EntryType
    {
        Missing,
        Folder,
        File,
        Other // a link, a device, a pipe, a socket
    };

    FolderHandle() = default;
    // Opens the folder at `path`; a link to a folder is followed here, at the top only.
    explicit FolderHandle(const QString& path);
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Whether both are open on the same folder, however each was named.
    bool isSameFolder(const FolderHandle& other) const;

    // The names in the folder, "." and ".." left out, read before anything in it changes.
    QByteArrayList entryNames() const;
    // What `name` is, the entry itself, never what a link points to.
    EntryType entryType(const QByteArray& name) const;

    // The subfolder `name`. Not open when it cannot be opened; `notAFolder` then tells whether
    // that is because `name` is a link or a file (it may have been swapped in since it was
    // looked at) rather than a folder that could not be opened.
    FolderHandle openFolder(const QByteArray& name, bool* notAFolder = nullptr) const;
    // Opens the regular file `name` for reading into `file` (which owns it from then on),
    // without following a link and without waiting on a pipe. False for anything but a regular
    // file.
    bool openFile(const QByteArray& name, QFile* file) const;

    // Gives the owner write permission on the folder itself when it lacks it, so that it can be
    // emptied.
    void makeWritable() const;
    // Removes the file or link `name`; 0, or an errno value.
    int removeFile(const QByteArray& name) const;
    // Removes the empty subfolder `name`; 0, or an errno value.
    int removeFolder(const QByteArray& name) const;

private:
    explicit FolderHandle(int fd)
        : m_fd(fd)
    {}

    int m_fd = -1;
};

} // namespace Platform
