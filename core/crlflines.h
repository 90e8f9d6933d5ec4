#pragma once

#include "bookreader.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace core {

// The lines of a file written with CR LF line ends (the program's index files), read a block
// of the reader at a time, so the file never stands in memory whole. A line cut by a block's
// end, or whose CR and LF stand in two blocks, is given whole.
class CrLfLines
{
public:
    explicit CrLfLines(BookReader &reader);

    // The next line without its CR LF, valid until the next call; nothing at the end of the
    // file, or when the rest of it holds no CR LF (the bytes after the last one are no line).
    std::optional<QByteArrayView> Next();
    // Whether the bytes not yet given start with the text; looks ahead as many blocks as it
    // takes and gives nothing away.
    bool RestStartsWith(QByteArrayView text);
    // Every byte of the file has been given.
    bool AtEnd();

private:
    BookReader &m_reader;
    QByteArrayView m_rest;  // the bytes of the block not yet given
    QByteArray m_joined;    // a line cut by block edges, put together
    QByteArray m_carried;   // a block's last bytes and the blocks after, while looked ahead in
};

} // namespace core
