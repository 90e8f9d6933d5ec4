/*
 * Reads, writes, compares and deletes files through POSIX calls and BookReader, on paths that
 * NativePath has turned into bytes. A write goes either straight to a new name or to a temporary
 * file that is renamed into place. The reason for a failed write travels in errno from the system
 * call to the caller's error argument, so the cleanup steps in between save and restore it.
 */
#include "fileio.h"

#include "bookreader.h"
#include "nativepath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {
namespace {

// Closes fd whatever happened before, and gives true only when the write, the flush and the close
// all succeeded. An earlier failure keeps its errno across the close; if only the close fails, its
// own errno stands.
bool Finish(int fd, WriteMode mode, bool ok)
{
    if (ok && mode == WriteMode::Durable)
        ok = ::fsync(fd) == 0;
    const int saved = errno;
    const bool closed = ::close(fd) == 0;
    if (!ok)
        errno = saved;
    return closed && ok;
}

// Removes the file without disturbing errno, which tells the caller why the write failed.
void Discard(const char *path)
{
    const int saved = errno;
    ::unlink(path);
    errno = saved;
}

// Returns false so that callers can end with "ok || Failed(error)"; it must run before another
// call changes errno.
bool Failed(int *error)
{
    if (error)
        *error = errno;
    return false;
}

// Writes next to the target and renames over it: the target's old content, or the link
// standing at its name, stays until the new content is complete.
bool ReplaceFile(const QByteArray &target, QByteArrayView bytes, WriteMode mode)
{
    const qsizetype slash = target.lastIndexOf('/');
    // The same folder means the same file system, which rename needs: "a/b.txt" gets a temporary
    // name under "a/", a bare name one in the current folder.
    QByteArray temp = (slash < 0 ? QByteArray() : target.left(slash + 1)) + ".moyexuan-XXXXXX";
    // mkstemp writes the chosen name back into temp and creates the file for its owner only, hence
    // the fchmod.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, 0644);
    bool ok = WriteAllBytes(fd, bytes);
    // The rename comes only after the flush and the close have succeeded; Finish stands first so
    // that fd is closed in either case.
    ok = Finish(fd, mode, ok) && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok)
        Discard(temp.constData());
    return ok;
}

// BookReader opens without waiting, so a FIFO at the path is refused as no regular file.
QByteArray ReadRegular(const QString &path, bool noLinks)
{
    BookReader reader(path, BookReader::DefaultBlockBytes, noLinks);
    QByteArray bytes;
    bytes.reserve(qsizetype(reader.Size()));
    for (QByteArrayView block = reader.Next(); !block.isEmpty(); block = reader.Next())
        bytes += block;
    return bytes;
}

} // namespace

FileStatus StatFile(const QString &path, bool followLinks)
{
    FileStatus status;
    struct stat info {};
    const QByteArray native = NativePath(path);
    // Any failure, a folder that may not be searched as much as an absent name, leaves the kind
    // Missing and the size 0.
    if (path.isEmpty() || (followLinks ? ::stat(native.constData(), &info) : ::lstat(native.constData(), &info)) != 0)
        return status;
    status.size = qint64(info.st_size);
    status.kind = S_ISREG(info.st_mode)   ? FileKind::Regular
                  : S_ISDIR(info.st_mode) ? FileKind::Directory
                  : S_ISLNK(info.st_mode) ? FileKind::Link
                                          : FileKind::Other;
    return status;
}

QByteArray ReadFileBytes(const QString &path)
{
    return ReadRegular(path, false);
}

QByteArray ReadCacheFile(const QString &path)
{
    return ReadRegular(path, true);
}

QByteArray ReadCacheRange(const QString &path, qint64 from, qsizetype size, qint64 *fileSize)
{
    if (fileSize)
        *fileSize = -1;
    // O_NONBLOCK keeps the open from waiting at a FIFO, and O_NOFOLLOW makes it fail at a link.
    const int fd = path.isEmpty() ? -1 : ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return {};
    struct stat info {};
    QByteArray bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (fileSize)
            *fileSize = qint64(info.st_size);
        // In a file of 100 bytes, from 90 with size 20 gives 10 bytes; from 120 gives -20, raised
        // to 0.
        bytes.resize(qBound<qint64>(0, qint64(info.st_size) - from, size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(from + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        // A file that shrank after fstat ends the loop early; the unread part of the buffer is cut
        // off.
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}

bool WriteFileBytes(const QString &path, QByteArrayView bytes, WriteMode mode, int *error)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return Failed(error);
    }
    const QByteArray target = NativePath(path);
    if (mode != WriteMode::Cache)
        return ReplaceFile(target, bytes, mode) || Failed(error);
    // O_EXCL never follows a link at the name; an existing name takes the rename path.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return (errno == EEXIST && ReplaceFile(target, bytes, mode)) || Failed(error);
    bool ok = WriteAllBytes(fd, bytes);
    ok = Finish(fd, mode, ok);
    // O_EXCL proves that this call created the file, so deleting it loses no older content.
    if (!ok)
        Discard(target.constData());
    return ok || Failed(error);
}

bool FileHolds(const QString &path, QByteArrayView bytes)
{
    BookReader reader(path, 65536, true);
    if (!reader.IsOpen() || reader.Size() != bytes.size())
        return false;
    for (QByteArrayView block = reader.Next(); !block.isEmpty(); block = reader.Next()) {
        const qint64 at = reader.Offset() - block.size();
        // A file that grew after the size check could run past bytes, so the bound is tested
        // before memcmp.
        if (at + block.size() > bytes.size() || std::memcmp(block.data(), bytes.data() + at, size_t(block.size())) != 0)
            return false;
    }
    return reader.Offset() == bytes.size();
}

bool WriteAllBytes(int fd, QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied here.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        // write may take only part of the bytes; the next round goes on from there.
        p += n;
        left -= n;
    }
    return true;
}

bool RemoveFile(const QString &path)
{
    return !path.isEmpty() && ::unlink(NativePath(path).constData()) == 0;
}

bool RemoveFolderTree(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Deepest first, so each folder is empty when its turn comes; the walk goes on past an
    // entry that cannot be deleted and says so at the end.
    static thread_local bool failed;
    // nftw hands its callback no context, so the outcome passes through this per-thread variable,
    // which outlives the call and must be cleared first.
    failed = false;
    const auto removeEntry = [](const char *entry, const struct stat *, int, struct FTW *) {
        if (::remove(entry) != 0)
            failed = true;
        // Any other value would stop the walk.
        return 0;
    };
    if (::nftw(NativePath(path).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) != 0)
        return false;
    return !failed;
}

} // namespace core
