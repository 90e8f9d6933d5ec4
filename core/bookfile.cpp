#include "bookfile.h"

#include "codepage.h"
#include "nativepath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {
namespace {

class Descriptor
{
public:
    explicit Descriptor(const QString &path)
        : m_fd(path.isEmpty() ? -1 : ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int Get() const { return m_fd; }

private:
    int m_fd;
};

QByteArray SignatureOf(const struct stat &info)
{
    const auto nanoseconds = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return QByteArray::number(quint64(info.st_dev)) + '-' + QByteArray::number(quint64(info.st_ino)) + '-'
           + QByteArray::number(qint64(info.st_size)) + '-' + QByteArray::number(nanoseconds(info.st_mtim))
           + '-' + QByteArray::number(nanoseconds(info.st_ctim));
}

qsizetype ReadUpTo(int fd, char *buffer, qsizetype size)
{
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size_t(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

// Control codes that no text file holds: everything below 0x20 but tab, line ends, form
// feed and escape.
bool IsBinaryByte(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B;
}

bool StartsWithUtf16Mark(QByteArrayView head)
{
    return head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF");
}

} // namespace

BookFileProblem CheckBookFile(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(NativePath(path).constData(), &info) != 0)
        return BookFileProblem::Missing;
    if (S_ISDIR(info.st_mode))
        return BookFileProblem::Directory;
    if (!S_ISREG(info.st_mode))
        return BookFileProblem::NotAFile;
    const Descriptor fd(path);
    if (fd.Get() < 0)
        return BookFileProblem::Unreadable;
    QByteArray head(8192, Qt::Uninitialized);
    const qsizetype got = ReadUpTo(fd.Get(), head.data(), head.size());
    head.truncate(got);
    if (got == 0 && info.st_size > 0)
        return BookFileProblem::Unreadable;
    if (got == 0 || (qint64(got) == qint64(info.st_size) && IsBlankText(head.startsWith("\xEF\xBB\xBF") ? QByteArrayView(head).sliced(3) : QByteArrayView(head))))
        return BookFileProblem::Empty;
    if (StartsWithUtf16Mark(head))
        return BookFileProblem::None;
    qsizetype binary = 0;
    for (const char c : head) {
        if (c == '\0')
            return BookFileProblem::NotText;
        binary += IsBinaryByte(static_cast<unsigned char>(c)) ? 1 : 0;
    }
    return binary * 20 > got ? BookFileProblem::NotText : BookFileProblem::None;
}

BookBytes ReadBook(const QString &path)
{
    BookBytes book;
    const Descriptor fd(path);
    struct stat before {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &before) != 0 || !S_ISREG(before.st_mode))
        return book;
    book.readable = true;
    book.signature = SignatureOf(before);
    book.bytes.resize(qsizetype(before.st_size));
    qsizetype got = ReadUpTo(fd.Get(), book.bytes.data(), book.bytes.size());
    book.bytes.truncate(got);
    char probe = 0;
    const bool grew = ReadUpTo(fd.Get(), &probe, 1) > 0;
    struct stat after {};
    book.changed = grew || ::fstat(fd.Get(), &after) != 0 || SignatureOf(after) != book.signature
                   || qint64(got) != qint64(before.st_size);
    return book;
}

QByteArray FileSignature(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(NativePath(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return SignatureOf(info);
}

} // namespace core
