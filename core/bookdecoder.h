#pragma once

#include "booktext.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>

namespace core {

// Turns a book file's bytes, given in pieces from the first byte on, into its text in GBK
// (GB18030 for characters GBK lacks), piece by piece, so a book of any size and encoding is
// converted in the memory of one piece. A character cut by the end of a piece is completed by
// the next. The text ends at its first zero character: what follows is dropped.
//
// A byte-order mark of the book's encoding at the file's start is no text. Bytes that form no
// character of the encoding become U+FFFD (in GB18030 bytes) and are counted.
class BookDecoder
{
public:
    explicit BookDecoder(BookEncoding encoding);

    // The text of the next bytes, valid until the next call. For GBK it points into bytes.
    QByteArrayView Decode(QByteArrayView bytes);
    // The text of what the last pieces left unfinished: a cut character becomes U+FFFD.
    QByteArrayView Finish();
    // The text ended at a zero character; later bytes give nothing.
    bool Ended() const { return m_ended; }
    // Byte sequences that formed no character so far, as the converter reports them (false
    // for GBK, which keeps every byte).
    bool HadErrors() const { return m_decoder.isValid() && m_decoder.hasError(); }

private:
    static constexpr qsizetype SliceBytes = 64 << 10;
    static constexpr qsizetype MaxUnfinishedBytes = 64;

    // Appends the text's GBK bytes to m_text; last: no more text follows.
    void AppendConverted(const QString &text, bool last);
    QByteArrayView UpToZero(QByteArrayView text);

    BookEncoding m_encoding;
    QStringDecoder m_decoder;
    QByteArray m_text;
    QString m_heldSurrogate;
    QByteArray m_unfinished;  // a UTF-8 sequence cut by the end of the last piece
    bool m_started = false;
    bool m_ended = false;
};

} // namespace core
