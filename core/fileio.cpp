#include "fileio.h"

#include "nativepath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {
namespace {

bool WriteAll(int fd, QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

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
    QByteArray temp = (slash < 0 ? QByteArray() : target.left(slash + 1)) + ".moyexuan-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, 0644);
    bool ok = WriteAll(fd, bytes);
    ok = Finish(fd, mode, ok) && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok)
        Discard(temp.constData());
    return ok;
}

// O_NONBLOCK lets a FIFO at the path be opened without waiting for a writer; it is then
// refused as no regular file.
QByteArray ReadRegular(const QString &path, int extraFlags)
{
    if (path.isEmpty())
        return {};
    const int fd = ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extraFlags);
    if (fd < 0)
        return {};
    struct stat info {};
    QByteArray bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.resize(qsizetype(info.st_size));
        qsizetype got = 0;
        for (;;) {
            if (got == bytes.size())
                bytes.resize(got + 65536);
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}

} // namespace

FileStatus StatFile(const QString &path, bool followLinks)
{
    FileStatus status;
    struct stat info {};
    const QByteArray native = NativePath(path);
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
    return ReadRegular(path, 0);
}

QByteArray ReadCacheFile(const QString &path)
{
    return ReadRegular(path, O_NOFOLLOW);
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
    bool ok = WriteAll(fd, bytes);
    ok = Finish(fd, mode, ok);
    if (!ok)
        Discard(target.constData());
    return ok || Failed(error);
}

bool FileHolds(const QString &path, QByteArrayView bytes)
{
    if (path.isEmpty())
        return false;
    const int fd = ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == bytes.size();
    char buffer[65536];
    for (qsizetype at = 0; same && at < bytes.size();) {
        const ssize_t n = ::read(fd, buffer, size_t(qMin<qsizetype>(sizeof buffer, bytes.size() - at)));
        if (n < 0 && errno == EINTR)
            continue;
        same = n > 0 && std::memcmp(buffer, bytes.data() + at, size_t(n)) == 0;
        at += n;
    }
    ::close(fd);
    return same;
}

bool RemoveFile(const QString &path)
{
    return !path.isEmpty() && ::unlink(NativePath(path).constData()) == 0;
}

} // namespace core
