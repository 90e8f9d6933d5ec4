#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Whole-file operations. No file stays open after a call returns.
namespace core {

// What stands at a path.
enum class FileKind { Missing, Regular, Directory, Link, Other };

struct FileStatus
{
    FileKind kind = FileKind::Missing;
    qint64 size = 0;
};

// The kind and size of what stands at the path. Links are followed unless followLinks is
// false, in which case a link is FileKind::Link. A FIFO, socket or device is Other.
FileStatus StatFile(const QString &path, bool followLinks = true);

// The whole content of a regular file. A missing or unreadable file, a directory, a FIFO or
// device (never waited on) or an empty path gives empty bytes.
QByteArray ReadFileBytes(const QString &path);

// ReadFileBytes for a file of the program's own cache: a link at the path gives empty bytes
// rather than the content of what it points at.
QByteArray ReadCacheFile(const QString &path);

// Bytes [from, from + size) of a file of the program's own cache, as ReadCacheFile would give
// them, fewer where the file ends first; the file's whole size goes to fileSize when given (-1
// when it cannot be read). So a window of a long chapter is read without the rest of it.
QByteArray ReadCacheRange(const QString &path, qint64 from, qsizetype size, qint64 *fileSize = nullptr);

// How a write may reach the disk.
// Cache: a file that does not exist yet is written in place and removed again when the
//   write fails; a process killed in the middle leaves it short. For the chapter cache,
//   whose index is written only after all its files.
// Atomic: the bytes go to a temporary file in the same folder that is renamed over the
//   name when complete, so the name holds the old content or the new, never a mix.
// Durable: Atomic, with the data flushed to the disk before the rename.
// An existing file, or a symbolic link standing at the path, is always replaced by the
// rename, never written through.
enum class WriteMode { Cache, Atomic, Durable };

// Writes the file so that it holds exactly the bytes (a 0-byte file for empty bytes).
// False, with what was there before left alone, when the folder is missing, the name is
// refused or the disk is full; an empty path gives false.
// When error is given, a failure stores the system's error number there (ENOSPC, EACCES,
// ENAMETOOLONG...).
bool WriteFileBytes(const QString &path, QByteArrayView bytes, WriteMode mode = WriteMode::Atomic,
                    int *error = nullptr);

// True when a regular file (not a link) stands at the path and holds exactly the bytes.
bool FileHolds(const QString &path, QByteArrayView bytes);

// Writes all the bytes to the open file descriptor, again after a signal; false, with errno
// saying why (ENOSPC for a write that took nothing), when it could not.
bool WriteAllBytes(int fd, QByteArrayView bytes);

// Deletes the file; false when it does not exist or cannot be deleted.
bool RemoveFile(const QString &path);

// Deletes the folder and everything in it, names taken as the bytes they are on disk (a name
// in GBK under a UTF-8 locale is deleted too); links are deleted, not followed. False when
// anything could not be deleted.
bool RemoveFolderTree(const QString &path);

} // namespace core
