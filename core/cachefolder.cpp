#include "cachefolder.h"

#include "fileio.h"
#include "nativepath.h"
#include "paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

CacheFolder::CacheFolder(const QString &path) : m_path(WithSeparator(path))
{
    m_fd = ::open(NativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
        m_openError = errno;
}

CacheFolder::~CacheFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CacheFolder::Write(const QByteArray &name, QByteArrayView bytes, int *error) const
{
    const auto failed = [error](int why) {
        if (error)
            *error = why;
        return false;
    };
    if (m_fd < 0)
        return failed(m_openError);
    // O_EXCL never follows a link at the name. A name that is taken is rare (a book split
    // again into a folder that holds its files): it is replaced as any cache file is, by path.
    const int fd = ::openat(m_fd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return WriteFileBytes(m_path + PathFromNative(name), bytes, WriteMode::Cache, error);
        return failed(errno);
    }
    const bool written = WriteAllBytes(fd, bytes);
    const int why = errno;
    const bool closed = ::close(fd) == 0;
    if (written && closed)
        return true;
    const int reason = written ? errno : why;
    ::unlinkat(m_fd, name.constData(), 0);
    return failed(reason);
}

bool CacheFolder::Holds(const QByteArray &name, QByteArrayView bytes) const
{
    if (m_fd < 0)
        return false;
    const int fd = ::openat(m_fd, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && qint64(info.st_size) == bytes.size();
    char block[65536];
    qsizetype at = 0;
    while (same && at < bytes.size()) {
        const ssize_t n = ::read(fd, block, size_t(qMin<qsizetype>(sizeof block, bytes.size() - at)));
        if (n < 0 && errno == EINTR)
            continue;
        same = n > 0 && std::memcmp(block, bytes.data() + at, size_t(n)) == 0;
        at += n > 0 ? n : 0;
    }
    // A file that grew since its size was taken holds more than the bytes.
    if (same) {
        char more = 0;
        ssize_t n = 0;
        do
            n = ::read(fd, &more, 1);
        while (n < 0 && errno == EINTR);
        same = n == 0;
    }
    ::close(fd);
    return same;
}

} // namespace core
