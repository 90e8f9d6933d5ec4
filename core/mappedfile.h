#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace core {

// The whole content of a regular file, mapped into memory for reading without a copy.
// A missing or unreadable file, a directory or an empty path gives empty bytes; so does an
// empty file. The bytes stay valid while the object lives.
class MappedFile
{
public:
    explicit MappedFile(const QString &path);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    QByteArrayView Bytes() const { return m_view; }

private:
    void *m_map = nullptr;
    qsizetype m_mapSize = 0;
    QByteArray m_copy;  // used where the file cannot be mapped
    QByteArrayView m_view;
};

} // namespace core
