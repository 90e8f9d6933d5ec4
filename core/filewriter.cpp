/*
 * Gathers bytes in a hidden temporary file; the first error stays in m_error and blocks later
 * writes and the rename.
 */
#include "filewriter.h"

#include "fileio.h"
#include "nativepath.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

FileWriter::FileWriter(const QString &path) : m_target(NativePath(path))
{
    const qsizetype slash = m_target.lastIndexOf('/');
    m_temp = (slash < 0 ? QByteArray() : m_target.left(slash + 1)) + ".moyexuan-XXXXXX";
    m_fd = path.isEmpty() ? -1 : ::mkstemp(m_temp.data());
    // mkstemp gives access to the owner alone; fchmod sets 0644 whatever the umask.
    if (m_fd < 0)
        m_error = path.isEmpty() ? ENOENT : errno;
    else
        ::fchmod(m_fd, 0644);
}

FileWriter::~FileWriter()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temp.constData());
    }
}

bool FileWriter::Append(QByteArrayView bytes)
{
    if (m_error == 0 && !WriteAllBytes(m_fd, bytes))
        m_error = errno;
    return m_error == 0;
}

bool FileWriter::Commit(int *error)
{
    if (m_fd >= 0) {
        // close can report a delayed write error, so it comes before the rename.
        if (::close(m_fd) != 0 && m_error == 0)
            m_error = errno;
        // At -1 the destructor does nothing, and a second Commit just repeats the first result.
        m_fd = -1;
        if (m_error == 0 && ::rename(m_temp.constData(), m_target.constData()) != 0)
            m_error = errno;
        if (m_error != 0)
            ::unlink(m_temp.constData());
    }
    if (m_error != 0 && error)
        *error = m_error;
    return m_error == 0;
}

} // namespace core
