#pragma once

#include <QByteArrayView>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace core {

// Walks the lines of a text front to back, cut as LineFrom cuts them (a LF, a CR LF or a CR on
// its own ends a line; the last line ends with the text), in one pass over its bytes: the line
// ends are found 64 bytes at a time, so a text of many short lines costs about what one
// memchr over it costs, and a line of any length is linear. An empty text has no line; a text
// that ends with a line end has no empty line after it.
class LineWalker
{
public:
    explicit LineWalker(QByteArrayView text)
        : m_data(text.data()), m_size(text.size())
    {
    }

    // The next line: true and its start and end (without the break), or false at the text's end.
    bool Next(qsizetype *start, qsizetype *end)
    {
        if (m_start >= m_size)
            return false;
        const qsizetype stop = NextBreak();
        *start = m_start;
        *end = stop;
        m_start = stop + 1;
        if (stop + 1 < m_size && m_data[stop] == '\r' && m_data[stop + 1] == '\n')
            ++m_start;
        return true;
    }

private:
    // The first CR or LF at or after m_start, or the text's size.
    qsizetype NextBreak()
    {
        for (;;) {
            while (m_mask != 0) {
                const qsizetype at = m_chunk + __builtin_ctzll(m_mask);
                m_mask &= m_mask - 1;
                if (at >= m_start)
                    return at;
            }
            if (m_loaded)
                m_chunk += Chunk;
            m_loaded = true;
            if (m_chunk >= m_size)
                return m_size;
            m_mask = BreaksAt(m_chunk);
        }
    }

    static constexpr qsizetype Chunk = 64;

    // One bit for each CR or LF among the Chunk bytes from at (fewer at the text's end).
    quint64 BreaksAt(qsizetype at) const
    {
#ifdef __SSE2__
        if (at + Chunk <= m_size) {
            quint64 mask = 0;
            for (int part = 0; part < 4; ++part) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_data + at + 16 * part));
                const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
                mask |= quint64(unsigned(_mm_movemask_epi8(breaks))) << (16 * part);
            }
            return mask;
        }
#endif
        quint64 mask = 0;
        for (qsizetype i = at; i < m_size && i < at + Chunk; ++i) {
            if (m_data[i] == '\n' || m_data[i] == '\r')
                mask |= quint64(1) << (i - at);
        }
        return mask;
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_start = 0;
    qsizetype m_chunk = 0;
    quint64 m_mask = 0;
    bool m_loaded = false;
};

} // namespace core
