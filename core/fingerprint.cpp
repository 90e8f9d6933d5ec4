#include "fingerprint.h"

#include "fasthash.h"

#include "nativepath.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace core {
namespace {

// Raise whenever the headings found, the titles or the chapter file names of a book change.
constexpr int RulesVersion = 3;

QByteArray Fingerprint(qint64 size, quint64 hash)
{
    return QByteArray::number(RulesVersion) + '-' + QByteArray::number(size) + '-'
           + QByteArray::number(hash, 16).rightJustified(16, '0');
}

} // namespace

QByteArray BookFingerprint(QByteArrayView fileBytes)
{
    return Fingerprint(fileBytes.size(), FastHash::Of(fileBytes));
}

QByteArray FingerprintVersion()
{
    return QByteArray::number(RulesVersion) + '-';
}

QByteArray FileFingerprint(const QString &path)
{
    FastHash hash;
    qint64 size = 0;
    const int fd = path.isEmpty() ? -1 : ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        constexpr qsizetype Chunk = 256 * 1024;
        const auto buffer = std::make_unique<char[]>(Chunk);
        for (;;) {
            const ssize_t n = ::read(fd, buffer.get(), Chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            hash.Add(QByteArrayView(buffer.get(), n));
            size += n;
        }
    }
    if (fd >= 0)
        ::close(fd);
    return Fingerprint(size, hash.Value());
}

} // namespace core
