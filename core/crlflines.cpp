/*
 * Cuts the reader's blocks into lines, returning a view where a line lies whole in m_rest and
 * copying into m_joined only one that crosses a block edge. All three methods refill m_rest from
 * the same reader, so a look ahead can come between two lines.
 */
#include "crlflines.h"

namespace core {

CrLfLines::CrLfLines(BookReader &reader)
    : m_reader(reader)
{
}

std::optional<QByteArrayView> CrLfLines::Next()
{
    m_joined.resize(0);
    for (;;) {
        // The blocks "ab\r" and "\ncd" meet here: the line is "ab" and "cd" stays in m_rest. The
        // search below would miss the split pair.
        if (m_joined.endsWith('\r') && m_rest.startsWith('\n')) {
            m_rest = m_rest.sliced(1);
            m_joined.chop(1);
            return QByteArrayView(m_joined);
        }
        const qsizetype end = m_rest.indexOf("\r\n");
        if (end >= 0) {
            const QByteArrayView line = m_rest.first(end);
            m_rest = m_rest.sliced(end + 2);
            if (m_joined.isEmpty())
                return line;
            m_joined.append(line);
            return QByteArrayView(m_joined);
        }
        m_joined.append(m_rest);
        m_rest = m_reader.Next();
        if (m_rest.isEmpty())
            return std::nullopt;
    }
}

bool CrLfLines::RestStartsWith(QByteArrayView text)
{
    if (m_rest.size() < text.size()) {
        // The view may stand in m_carried itself: the bytes are copied out first.
        QByteArray carried = m_rest.toByteArray();
        while (carried.size() < text.size()) {
            const QByteArrayView more = m_reader.Next();
            if (more.isEmpty())
                break;
            carried.append(more);
        }
        // Bytes read ahead are kept even when the text does not match, so Next still gives them.
        m_carried = std::move(carried);
        m_rest = m_carried;
    }
    return m_rest.startsWith(text);
}

bool CrLfLines::AtEnd()
{
    if (m_rest.isEmpty())
        m_rest = m_reader.Next();
    return m_rest.isEmpty();
}

} // namespace core
