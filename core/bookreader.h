#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

struct stat;

namespace core {

// The device, inode, size and change times of a file, as text (FileSignature).
QByteArray SignatureOfState(const struct stat &info);

// Reads a file from its first byte to its last in blocks of a fixed size, each into the same
// buffer, so reading a book of any size takes the memory of one block. Used for every read
// of a book (the split, its fingerprint, the table of contents) and of the program's files.
//
// The file is opened without waiting (a FIFO is never waited on) and read only when it is a
// regular file. read() is retried when a signal interrupts it. The file's state (device,
// inode, size and times) is taken when it is opened; Changed() compares it with the state
// after the last block, so a book cut short, grown or rewritten while it was read is told.
//
// From the second block on, a file with more than a block left is read ahead by two threads
// of the reader's own into a few buffers of a block each, so the copy out of the system's
// cache runs beside the work on the block before; the blocks and what Next() gives are the
// same either way. Reading only the first block starts no thread.
class BookReader
{
public:
    // What a block holds at most unless the caller asks for less: large enough that the
    // system calls cost nothing beside the work on the bytes, small enough to stay in cache
    // (the read-ahead holds three) and to keep a split's memory low.
    static constexpr qsizetype DefaultBlockBytes = 1 << 19;

    // noLinks refuses a symbolic link at the path instead of reading what it points at.
    explicit BookReader(const QString &path, qsizetype blockBytes = DefaultBlockBytes, bool noLinks = false);
    ~BookReader();
    BookReader(const BookReader &) = delete;
    BookReader &operator=(const BookReader &) = delete;

    // A regular file that could be opened for reading.
    bool IsOpen() const { return m_fd >= 0; }
    // FileSignature of the file as it was opened; empty when it is not open.
    const QByteArray &Signature() const { return m_signature; }
    // The file's size when it was opened.
    qint64 Size() const { return m_size; }

    // The next block of bytes, valid until the next call; empty at the end of the file or
    // when a read fails. The call after the last block frees the blocks read ahead and ends
    // the threads that read them.
    QByteArrayView Next();
    qsizetype BlockBytes() const { return m_blockBytes; }
    // The bytes handed out so far.
    qint64 Offset() const { return m_offset; }
    // After the last block: the file gave other bytes than its size when opened, or its
    // state differs from then. A reader that did not reach the end reads on to find out.
    bool Changed();

private:
    class ReadAhead;

    // Fills the buffer from the file as far as it goes, from its offset at or, when at is
    // negative, from where the last read ended; fewer bytes only at its end or when a read
    // fails.
    static qsizetype Fill(int fd, QByteArray &buffer, qint64 at = -1);
    void StartReadingAhead();

    int m_fd = -1;
    std::unique_ptr<ReadAhead> m_ahead;
    qsizetype m_blockBytes;
    QByteArray m_buffer;
    QByteArray m_signature;
    qint64 m_size = 0;
    qint64 m_offset = 0;
    bool m_ended = false;
    bool m_aheadRefused = false;  // the read-ahead's threads could not be had
};

} // namespace core
