#include "bookdecoder.h"

#include "codepage.h"

#include <cstring>

namespace core {
namespace {

QStringDecoder DecoderFor(BookEncoding encoding)
{
    switch (encoding) {
    case BookEncoding::Gbk:
        return QStringDecoder();
    case BookEncoding::Utf8:
        return QStringDecoder(QStringConverter::Utf8);
    case BookEncoding::Utf16LittleEndian:
        return QStringDecoder(QStringConverter::Utf16LE);
    case BookEncoding::Utf16BigEndian:
        return QStringDecoder(QStringConverter::Utf16BE);
    case BookEncoding::Big5:
        return QStringDecoder("Big5");
    }
    return QStringDecoder();
}

QByteArrayView MarkOf(BookEncoding encoding)
{
    switch (encoding) {
    case BookEncoding::Utf8:
        return "\xEF\xBB\xBF";
    case BookEncoding::Utf16LittleEndian:
        return "\xFF\xFE";
    case BookEncoding::Utf16BigEndian:
        return "\xFE\xFF";
    default:
        return {};
    }
}

// How many bytes at the end of the text begin a UTF-8 sequence it does not finish: a lead
// byte and fewer continuation bytes than it calls for; 0 when none does.
qsizetype UnfinishedUtf8Bytes(QByteArrayView text)
{
    for (qsizetype back = 1; back <= 3 && back <= text.size(); ++back) {
        const uchar c = uchar(text[text.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        const qsizetype length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// How many of the text's bytes can go to the decoder with nothing left unfinished at their
// end: a sequence cut short goes to the next call whole, and so does one before it that proves
// broken only by the byte after it ("\xE4\xB8" then "\xE4…"). A text that is nothing but such
// sequences is given whole.
qsizetype WholeUtf8Bytes(QByteArrayView text)
{
    qsizetype end = text.size();
    while (end > 0) {
        const qsizetype cut = UnfinishedUtf8Bytes(text.first(end));
        if (cut == 0)
            return end;
        end -= cut;
    }
    return text.size();
}

} // namespace

BookDecoder::BookDecoder(BookEncoding encoding) : m_encoding(encoding), m_decoder(DecoderFor(encoding))
{
}

QByteArrayView BookDecoder::UpToZero(QByteArrayView text)
{
    const void *zero = text.isEmpty() ? nullptr : std::memchr(text.data(), 0, size_t(text.size()));
    if (!zero)
        return text;
    m_ended = true;
    return text.first(static_cast<const char *>(zero) - text.data());
}

// A high surrogate at the end of a piece or a slice waits for its low half: converted alone it
// would become a replacement character.
void BookDecoder::AppendConverted(const QString &text, bool last)
{
    QString joined;
    QStringView whole = text;
    if (!m_heldSurrogate.isEmpty()) {
        joined = m_heldSurrogate + text;
        whole = joined;
        m_heldSurrogate.clear();
    }
    if (!last && !whole.isEmpty() && whole.back().isHighSurrogate()) {
        m_heldSurrogate = whole.back();
        whole.chop(1);
    }
    m_text += ToGbk(whole);
}

QByteArrayView BookDecoder::Decode(QByteArrayView bytes)
{
    if (m_ended)
        return {};
    if (!m_started) {
        // The mark may reach the decoder cut in two only in pieces of one byte, which no
        // caller uses; a mark is skipped when the first piece holds it whole.
        m_started = true;
        const QByteArrayView mark = MarkOf(m_encoding);
        if (!mark.isEmpty() && bytes.startsWith(mark))
            bytes = bytes.sliced(mark.size());
    }
    if (m_encoding == BookEncoding::Gbk)
        return UpToZero(bytes);
    // A slice at a time into one buffer: a whole block held as UTF-16, then joined to a half
    // character held back, then as GBK, took several times the block's memory.
    m_text.resize(0);
    const bool utf8 = m_encoding == BookEncoding::Utf8;
    QByteArray joined;
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = qMin(at + SliceBytes, bytes.size());
        // Qt's UTF-8 decoder carries a sequence cut at the end of one call badly into the
        // next when the sequence proves broken: it drops the byte after it or spoils the next
        // character. A slice ends before such a sequence, and the piece's last one waits here
        // for the next piece.
        if (utf8 && end < bytes.size())
            end = at + WholeUtf8Bytes(bytes.sliced(at, end - at));
        QByteArrayView slice = bytes.sliced(at, end - at);
        at = end;
        if (!m_unfinished.isEmpty()) {
            joined = m_unfinished;
            joined.append(slice);
            slice = joined;
            m_unfinished.clear();
        }
        if (utf8 && at == bytes.size()) {
            // What waits stays small: at worst the last sequence cut short alone.
            qsizetype cut = slice.size() - WholeUtf8Bytes(slice);
            if (cut > MaxUnfinishedBytes)
                cut = UnfinishedUtf8Bytes(slice);
            m_unfinished = slice.last(cut).toByteArray();
            slice.chop(cut);
        }
        AppendConverted(m_decoder.decode(slice), false);
    }
    return UpToZero(m_text);
}

QByteArrayView BookDecoder::Finish()
{
    if (m_ended || m_encoding == BookEncoding::Gbk)
        return {};
    QString rest = m_decoder.decode(m_unfinished);
    m_unfinished.clear();
    if (m_encoding == BookEncoding::Utf8 || m_encoding == BookEncoding::Big5) {
        // A character cut short at the end is held back by the decoder; a line feed, which
        // no sequence continues with, brings it out as U+FFFD, so no byte is dropped in
        // silence (and the damage is told).
        QString tail = m_decoder.decode(QByteArrayView("\n", 1));
        if (tail.endsWith(u'\n'))
            tail.chop(1);
        rest += tail;
    }
    m_text.resize(0);
    AppendConverted(rest, true);
    return UpToZero(m_text);
}

} // namespace core
