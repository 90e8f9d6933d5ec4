#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace core {

// A book's cache folder, held open while its files are written: each file is made by its name
// in the folder, so the walk down the folder's path is done once instead of once per chapter
// (a book of a million one-line chapters makes a million files). The folder is opened as it
// stands when the holder is made; a link at its path is not followed, and a folder that cannot
// be opened makes every write fail with the reason. Names are a file name's bytes on disk
// (NativePath), no "/" in them.
class CacheFolder
{
public:
    explicit CacheFolder(const QString &path);
    ~CacheFolder();
    CacheFolder(const CacheFolder &) = delete;
    CacheFolder &operator=(const CacheFolder &) = delete;

    // Writes the named file as WriteFileBytes with WriteMode::Cache writes it: a new file in
    // place, removed again when its write fails; a name that is taken (a file, a link) is
    // replaced by a complete temporary file renamed over it. False, with the system's error
    // number in error, when it could not be written.
    bool Write(const QByteArray &name, QByteArrayView bytes, int *error = nullptr) const;

    // True when a regular file (not a link) of that name holds exactly the bytes.
    bool Holds(const QByteArray &name, QByteArrayView bytes) const;

private:
    QString m_path;
    int m_fd = -1;
    int m_openError = 0;
};

} // namespace core
