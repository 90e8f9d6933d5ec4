#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace core {

// Writes a file whose bytes come in pieces, as WriteFileBytes with WriteMode::Atomic writes
// one given whole: into a temporary file in the same folder that replaces the name (a file
// or a link standing there) only when it is complete. A writer dropped before Commit removes
// its temporary file and leaves the name as it was.
class FileWriter
{
public:
    explicit FileWriter(const QString &path);
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    // False once any write failed; later pieces are ignored.
    bool Append(QByteArrayView bytes);
    // Puts the file in place. False, with the system's error number in error, when the
    // temporary file could not be made, written or renamed.
    bool Commit(int *error = nullptr);

private:
    QByteArray m_target;
    QByteArray m_temp;
    int m_fd = -1;
    int m_error = 0;
};

} // namespace core
