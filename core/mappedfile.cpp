/*
 * Opens the path once and leaves one view over its bytes: a private read-only mapping or, where
 * mmap refuses, a copy read by ReadFileBytes. The destructor has only the mapping to undo, since
 * the copy frees itself.
 */
#include "mappedfile.h"

#include "fileio.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

MappedFile::MappedFile(const QString &path)
{
    if (path.isEmpty())
        return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // mmap refuses a length of zero, so an empty file keeps the empty view.
    if (regular && info.st_size > 0) {
        void *map = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (map != MAP_FAILED) {
            m_map = map;
            m_mapSize = qsizetype(info.st_size);
            m_view = QByteArrayView(static_cast<const char *>(map), m_mapSize);
        }
    }
    ::close(fd);
    if (regular && !m_map && info.st_size > 0) {
        m_copy = ReadFileBytes(path);
        m_view = m_copy;
    }
}

MappedFile::~MappedFile()
{
    if (m_map)
        ::munmap(m_map, size_t(m_mapSize));
}

} // namespace core
