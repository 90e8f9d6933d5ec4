#pragma once

#include "bookreader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace core {

// The pages of a split book read from the book itself, in order, in blocks of a fixed size:
// one file read straight through instead of a cache file per page, in the memory of a block
// and the page being read.
//
// Only a book whose text is its bytes can be read so: GBK as it stands (StartsAsPlainGbk),
// the file still in the state its cache was made from (signature), and its text exactly the
// pages' bytes after the bytes skipped (no zero byte ends it early, no blanks before its first
// heading that no page holds): skipped plus the pages' sizes is the file's size. Anything else,
// a page asked for out of order, or a read that fails gives nothing, from then on: the caller
// reads its pages elsewhere.
class BookPageStream
{
public:
    // pageSizes: each page's bytes in order; skipped: bytes before the first page that no page
    // holds (a front matter of volume lines alone).
    BookPageStream(const QString &bookPath, const QByteArray &signature, QList<qint64> pageSizes, qint64 skipped,
                   qsizetype blockBytes = BookReader::DefaultBlockBytes);
    ~BookPageStream();

    // Page p's bytes, for p after the page asked for last. A page that lies in one block shares
    // its bytes: they are valid until the next call.
    std::optional<QByteArray> Page(int page);
    // Whether pages can be read so at all (the checks above, made on opening the book).
    bool Usable() const { return m_usable; }

private:
    // Moves the read position to the book's offset at; false when the book ends first.
    bool SkipTo(qint64 at);

    std::unique_ptr<BookReader> m_reader;
    QList<qint64> m_starts;  // one more than there are pages
    QByteArrayView m_block;  // the rest of the block read last
    qint64 m_at = 0;         // the book's offset of m_block's first byte
    int m_next = 0;          // the first page that may be asked for
    bool m_usable = false;
};

} // namespace core
