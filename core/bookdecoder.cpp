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

// A high surrogate at the end of a piece waits for its low half: converted alone it would
// become a replacement character.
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
    for (qsizetype at = 0; at < bytes.size(); at += SliceBytes)
        AppendConverted(m_decoder.decode(bytes.sliced(at, qMin(SliceBytes, bytes.size() - at))), false);
    return UpToZero(m_text);
}

QByteArrayView BookDecoder::Finish()
{
    if (m_ended || m_encoding == BookEncoding::Gbk)
        return {};
    QString rest = m_decoder.decode(QByteArrayView());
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
