#pragma once

#include <QByteArray>
#include <QString>

namespace core {

// What a book's path names, judged without reading more than its first bytes and without
// ever waiting on a FIFO or device.
enum class BookFileProblem {
    None,
    Missing,     // nothing stands at the path
    Directory,   // a folder
    NotAFile,    // a FIFO, socket or device
    Unreadable,  // a file that cannot be opened for reading
    Empty,       // a file of 0 bytes, or of blanks alone
    NotText      // a program, an image, an archive: zero bytes or control codes at its start
};

BookFileProblem CheckBookFile(const QString &path);

// A book's bytes read whole, with what identifies the file on disk as it was read.
struct BookBytes
{
    bool readable = false;  // a regular file that could be opened
    bool changed = false;   // its size or times changed while it was read
    QByteArray bytes;
    QByteArray signature;   // FileSignature of the file as it was opened
};

// Reads the book through read(), not a mapping, so a file that is cut short or rewritten
// meanwhile gives a short or mixed read (and changed) instead of a bus error.
BookBytes ReadBook(const QString &path);

// The device, inode, size and change times of a regular file, as text; empty for anything
// else. A file that was written since has another signature, so a cache whose stored
// signature still matches needs no hash of the book.
QByteArray FileSignature(const QString &path);

} // namespace core
