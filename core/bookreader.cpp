#include "bookreader.h"

#include "nativepath.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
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

// The blocks after the one handed out, read by two threads while the caller works on that
// one: copying a book out of the system's cache is the larger part of reading it, and two
// cores copy twice as fast. Blocks are counted from the first one read ahead (at byte
// start); thread t reads blocks t, t + 2, …, block k into buffer k % Buffers once the block
// it held was given back, which the next call of Take does.
class BookReader::ReadAhead
{
public:
    ReadAhead(int fd, qsizetype blockBytes, qint64 start) : m_start(start)
    {
        // Made at their size: resize() would round a block up to the next power of two.
        for (QByteArray &buffer : m_buffers)
            buffer = QByteArray(blockBytes, Qt::Uninitialized);
        m_blocks.fill(-1);
        try {
            for (int t = 0; t < Readers; ++t)
                m_threads[t] = std::thread([this, fd, t] { Run(fd, t); });
        } catch (const std::system_error &) {
            // A thread that started is stopped before the failure goes on: a joinable thread
            // left behind would end the program.
            Stop();
            throw;
        }
    }

    ~ReadAhead() { Stop(); }

    // The next block; one shorter than a block (or empty) is the last.
    QByteArrayView Take()
    {
        std::unique_lock lock(m_mutex);
        if (m_holding) {
            // The buffer given back is free for the block Buffers on from it, which one of
            // the threads reads: that one alone is woken, after the lock is let go.
            const qint64 freedFor = m_given + Buffers;
            ++m_given;
            lock.unlock();
            m_readerWake[freedFor % Readers].notify_one();
            lock.lock();
        }
        const int slot = int(m_given % Buffers);
        m_wanted = m_given;
        m_blockRead.wait(lock, [this, slot] { return m_blocks[slot] == m_given; });
        m_wanted = -1;
        m_holding = true;
        return QByteArrayView(m_buffers[slot].constData(), m_lengths[slot]);
    }

private:
    static constexpr int Readers = 2;
    static constexpr int Buffers = Readers + 1;

    void Stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        for (std::condition_variable &wake : m_readerWake)
            wake.notify_all();
        for (std::thread &thread : m_threads) {
            if (thread.joinable())
                thread.join();
        }
    }

    void Run(int fd, int first)
    {
        for (qint64 block = first;; block += Readers) {
            {
                std::unique_lock lock(m_mutex);
                m_readerWake[first].wait(lock, [this, block] { return m_stop || block < m_given + Buffers; });
                if (m_stop)
                    return;
            }
            const int slot = int(block % Buffers);
            const qsizetype got = Fill(fd, m_buffers[slot], m_start + block * m_buffers[slot].size());
            bool wanted = false;
            {
                const std::lock_guard lock(m_mutex);
                m_lengths[slot] = got;
                m_blocks[slot] = block;
                wanted = m_wanted == block;
            }
            // The caller is woken only for the block it waits for: each waking of a thread
            // costs more than reading a block of a book in the system's cache.
            if (wanted)
                m_blockRead.notify_one();
            if (got < m_buffers[slot].size())
                return;
        }
    }

    const qint64 m_start;
    std::array<QByteArray, Buffers> m_buffers;
    std::array<qsizetype, Buffers> m_lengths{};
    std::array<qint64, Buffers> m_blocks{};  // the block each buffer holds, -1 for none yet
    std::mutex m_mutex;
    std::condition_variable m_blockRead;                   // the caller's, waiting for a block
    std::array<std::condition_variable, Readers> m_readerWake;  // each thread's, for a buffer
    qint64 m_given = 0;  // blocks handed out and given back
    qint64 m_wanted = -1;  // the block the caller waits for, -1 when it does not wait
    bool m_holding = false;
    bool m_stop = false;
    std::array<std::thread, Readers> m_threads;
};

qsizetype BookReader::Fill(int fd, QByteArray &buffer, qint64 at)
{
    qsizetype got = 0;
    while (got < buffer.size()) {
        const ssize_t n = at < 0 ? ::read(fd, buffer.data() + got, size_t(buffer.size() - got))
                                 : ::pread(fd, buffer.data() + got, size_t(buffer.size() - got), off_t(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    return got;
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
        m_buffer = QByteArray(qMin<qint64>(m_blockBytes, m_size + 1), Qt::Uninitialized);
    } else if (fd >= 0) {
        ::close(fd);
    }
}

BookReader::~BookReader()
{
    m_ahead.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArrayView BookReader::Next()
{
    if (m_fd < 0)
        return {};
    if (m_ended) {
        // The last block was given back: the read-ahead's buffers and threads are not needed
        // for the rest of a split (names and index), which a book of many chapters makes whole.
        m_ahead.reset();
        return {};
    }
    // The threads start with the second block: a caller that looks at the head of a file
    // alone (is it text, which encoding) makes none.
    if (m_offset > 0 && !m_ahead && !m_aheadRefused && m_size - m_offset > qint64(m_blockBytes))
        StartReadingAhead();
    const QByteArrayView block = m_ahead ? m_ahead->Take() : QByteArrayView(m_buffer.constData(), Fill(m_fd, m_buffer));
    m_ended = block.size() < (m_ahead ? m_blockBytes : m_buffer.size());
    m_offset += block.size();
    return block;
}

void BookReader::StartReadingAhead()
{
    // The block handed out last is given back by this call; its buffer goes before the
    // read-ahead's are made, so the reader never holds more than they.
    m_buffer = QByteArray();
    try {
        m_ahead = std::make_unique<ReadAhead>(m_fd, m_blockBytes, m_offset);
    } catch (const std::system_error &) {
        // No thread to be had: the blocks are read as they are asked for, and no thread is
        // asked for again.
        m_buffer = QByteArray(m_blockBytes, Qt::Uninitialized);
        m_aheadRefused = true;
    }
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
