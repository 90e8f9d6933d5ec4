#include "inifilelock.h"

#include "nativepath.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

IniFileLock::IniFileLock(QString lockFile) : m_lockFile(std::move(lockFile)) {}

IniFileLock::~IniFileLock()
{
    Release();
}

IniFileLock::Outcome IniFileLock::Acquire(int waitMs)
{
    if (m_fd >= 0)
        return Outcome::Held;
    QElapsedTimer clock;
    clock.start();
    int pauseMs = 2;
    for (;;) {
        switch (TryOnce()) {
        case Try::Held:
            return Outcome::Held;
        case Try::Failed:
            return Outcome::Failed;
        case Try::Again:
            // The file changed under us (a holder let go, or a leftover was cleared): no wait.
            if (clock.elapsed() > waitMs)
                return Outcome::Busy;
            continue;
        case Try::Busy:
            break;
        }
        if (clock.elapsed() >= waitMs)
            return Outcome::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(pauseMs, waitMs - clock.elapsed() + 1)));
        pauseMs = std::min(pauseMs * 2, 50);
    }
}

IniFileLock::Try IniFileLock::TryOnce()
{
    const QByteArray path = NativePath(m_lockFile);
    // O_NONBLOCK: a FIFO at the name must not stop the program; O_NOFOLLOW: nor lead it elsewhere.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        const bool refused = errno == EACCES || errno == EPERM || errno == ELOOP;
        struct stat seen {};
        // Something no copy of the program could have locked stands at the name (a file it
        // may not open, a link): clear it. Running out of descriptors clears nothing.
        if (refused && ::lstat(path.constData(), &seen) == 0 && !S_ISDIR(seen.st_mode)
            && ::unlink(path.constData()) == 0)
            return Try::Again;
        return Try::Failed;
    }
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        ::close(fd);
        return ::unlink(path.constData()) == 0 ? Try::Again : Try::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK || error == EINTR ? Try::Busy : Try::Failed;
    }
    // The holder before us may have removed the file between our open and our lock.
    struct stat standing {};
    if (::lstat(path.constData(), &standing) != 0 || standing.st_dev != held.st_dev
        || standing.st_ino != held.st_ino) {
        ::close(fd);
        return Try::Again;
    }
    // Only a note for people (the lock is the flock, not the content), so a full disk may
    // leave it empty.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t written = ::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
        Q_UNUSED(written);
    }
    m_fd = fd;
    return Try::Held;
}

void IniFileLock::Release()
{
    if (m_fd < 0)
        return;
    // Removed while still held: a taker waiting on this file then sees it gone and starts over.
    ::unlink(NativePath(m_lockFile).constData());
    ::close(m_fd);
    m_fd = -1;
}

} // namespace core
