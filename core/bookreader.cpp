#include "bookreader.h"

#include "nativepath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

QByteArray SignatureOfState(const struct stat &info)
{
    const auto nanoseconds = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return QByteArray::number(quint64(info.st_dev)) + '-' + QByteArray::number(quint64(info.st_ino)) + '-'
           + QByteArray::number(qint64(info.st_size)) + '-' + QByteArray::number(nanoseconds(info.st_mtim))
           + '-' + QByteArray::number(nanoseconds(info.st_ctim));
}

BookReader::BookReader(const QString &path, qsizetype blockBytes, bool noLinks)
    : m_blockBytes(qMax<qsizetype>(blockBytes, 1))
{
    if (path.isEmpty())
        return;
    // O_NONBLOCK: a FIFO at the path opens at once and is then refused as no regular file.
    const int fd = ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noLinks ? O_NOFOLLOW : 0));
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        m_fd = fd;
        m_signature = SignatureOfState(info);
        m_size = qint64(info.st_size);
        // A small file takes no more than its size (and one byte to see it end).
        m_buffer.resize(qMin<qint64>(m_blockBytes, m_size + 1));
    } else if (fd >= 0) {
        ::close(fd);
    }
}

BookReader::~BookReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArrayView BookReader::Next()
{
    if (m_fd < 0 || m_ended)
        return {};
    qsizetype got = 0;
    while (got < m_buffer.size()) {
        const ssize_t n = ::read(m_fd, m_buffer.data() + got, size_t(m_buffer.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_ended = true;
            break;
        }
        got += n;
    }
    m_offset += got;
    return QByteArrayView(m_buffer.constData(), got);
}

bool BookReader::Changed()
{
    if (m_fd < 0)
        return false;
    while (!Next().isEmpty()) {
    }
    struct stat after {};
    return m_offset != m_size || ::fstat(m_fd, &after) != 0 || SignatureOfState(after) != m_signature;
}

} // namespace core
