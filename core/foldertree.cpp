#include "foldertree.h"

#include "nativepath.h"

#include <QByteArrayList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {
namespace {

// The names in the open folder (not "." or ".."); the handle stays open.
QByteArrayList NamesIn(int folder)
{
    QByteArrayList names;
    const int listing = dup(folder);
    if (listing < 0)
        return names;
    DIR *dir = fdopendir(listing);
    if (!dir) {
        close(listing);
        return names;
    }
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    closedir(dir);
    return names;
}

// Removes everything in the open folder but the regular files named in keep; names are read
// first, as removing while reading a folder may skip entries. *kept tells whether one stayed.
bool EmptyFolder(int folder, int depth, const QByteArrayList &keep = {}, bool *kept = nullptr)
{
    // Far deeper than any cache; a loop of bind mounts cannot run on for ever.
    if (depth > 64)
        return false;
    bool whole = true;
    for (const QByteArray &name : NamesIn(folder)) {
        struct stat status {};
        if (fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            whole = false;
            continue;
        }
        if (S_ISREG(status.st_mode) && keep.contains(name)) {
            *kept = true;
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            const int inner = openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0) {
                whole = false;
                continue;
            }
            whole = EmptyFolder(inner, depth + 1) && whole;
            close(inner);
            whole = unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0 && whole;
        } else {
            whole = unlinkat(folder, name.constData(), 0) == 0 && whole;
        }
    }
    return whole;
}

qint64 BytesIn(int folder, int depth)
{
    if (depth > 64)
        return 0;
    qint64 bytes = 0;
    for (const QByteArray &name : NamesIn(folder)) {
        struct stat status {};
        if (fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(status.st_mode)) {
            bytes += status.st_size;
        } else if (S_ISDIR(status.st_mode)) {
            const int inner = openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                bytes += BytesIn(inner, depth + 1);
                close(inner);
            }
        }
    }
    return bytes;
}

} // namespace

FolderRemoval RemoveFolderInside(const QString &root, const QString &name, const QByteArrayList &keep)
{
    QString plain = name;
    while (plain.endsWith(u'/'))
        plain.chop(1);
    if (plain.isEmpty() || plain.contains(u'/') || plain == u"." || plain == u"..")
        return FolderRemoval::NotInside;
    const QByteArray entry = NativePath(plain);
    const int top = open(NativePath(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return FolderRemoval::Missing;
    FolderRemoval outcome = FolderRemoval::Removed;
    struct stat status {};
    if (fstatat(top, entry.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        outcome = FolderRemoval::Missing;
    } else if (!S_ISDIR(status.st_mode)) {
        // A link (or a file) at the folder's name goes, never what it points at.
        if (unlinkat(top, entry.constData(), 0) != 0)
            outcome = FolderRemoval::Incomplete;
    } else {
        const int folder = openat(top, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        bool kept = false;
        const bool emptied = folder >= 0 && EmptyFolder(folder, 0, keep, &kept);
        if (folder >= 0)
            close(folder);
        if (!emptied || (!kept && unlinkat(top, entry.constData(), AT_REMOVEDIR) != 0))
            outcome = FolderRemoval::Incomplete;
    }
    close(top);
    return outcome;
}

qint64 FolderBytes(const QString &folder)
{
    // A "/" at the end would make the system follow a link standing at the name.
    QString plain = folder;
    while (plain.size() > 1 && plain.endsWith(u'/'))
        plain.chop(1);
    const int handle = open(NativePath(plain).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0)
        return 0;
    const qint64 bytes = BytesIn(handle, 0);
    close(handle);
    return bytes;
}

} // namespace core
