/*
 * Cuts a page's bytes into view lines and maps byte offsets to places and back. The constructor
 * records where each line starts, and the other methods work from that list. Within a line,
 * characters are counted by decoding its bytes and bytes by encoding its characters.
 */
#include "shownlines.h"

#include "codepage.h"

#include <algorithm>

namespace core {

// The list starts with 0, so empty bytes still make one line, and a final line end adds an empty
// last line.
ShownLines::ShownLines(const QByteArray &bytes, int maxLine)
    : m_bytes(bytes), m_starts{0}
{
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = begin + bytes.size();
    int lineLength = 0;
    for (const unsigned char *p = begin; p < end;) {
        if (*p == '\r' || *p == '\n') {
            p += *p == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1;
            m_starts.append(p - begin);
            lineLength = 0;
            continue;
        }
        // Stepping by whole characters keeps a break from splitting a two-byte or four-byte one.
        p += GbkCharLength(p, end);
        // A break where a line end follows would make an empty line of the view.
        if (++lineLength == maxLine && p < end && *p != '\r' && *p != '\n') {
            m_starts.append(p - begin);
            lineLength = 0;
        }
    }
}

QByteArrayView ShownLines::LineBytes(int line) const
{
    const qsizetype start = m_starts[line];
    qsizetype end = line + 1 < m_starts.size() ? m_starts[line + 1] : m_bytes.size();
    // A line broken for its length has no line end of its own.
    while (end > start && (m_bytes[end - 1] == '\n' || m_bytes[end - 1] == '\r'))
        --end;
    return QByteArrayView(m_bytes).sliced(start, end - start);
}

QString ShownLines::Text() const
{
    QString text;
    text.reserve(m_bytes.size());
    for (int line = 0; line < LineCount(); ++line) {
        if (line > 0)
            text += u'\n';
        text += FromGbk(LineBytes(line));
    }
    return text;
}

ShownLines::Place ShownLines::PlaceOf(qsizetype offset) const
{
    offset = qBound<qsizetype>(0, offset, m_bytes.size());
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), offset);
    const int line = int(qMax<qsizetype>(0, after - m_starts.cbegin() - 1));
    const QByteArrayView bytes = LineBytes(line);
    // An offset inside the line end counts as the line's end: in "ab\r\n" offset 3 gives character
    // 2.
    const qsizetype inLine = qMin(offset - m_starts[line], bytes.size());
    return {line, FromGbk(bytes.first(inLine)).size()};
}

std::optional<qsizetype> ShownLines::OffsetOf(int line, qsizetype character) const
{
    if (line < 0 || line >= LineCount())
        return std::nullopt;
    const QString text = FromGbk(LineBytes(line));
    return m_starts[line] + ToGbk(QStringView(text).first(qBound<qsizetype>(0, character, text.size()))).size();
}

} // namespace core
