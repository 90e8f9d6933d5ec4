/*
 * Turns 1-based or from-the-end starts into checked indexes, then searches or slices the shared
 * bytes within the length SetText measured.
 */
#include "textbuffer.h"

#include "codepage.h"

namespace core {

void TextBuffer::SetText(const QByteArray &text)
{
    m_bytes = text;
    m_size = UpToZero(text).size();
}

qsizetype TextBuffer::IndexOf(qsizetype start) const
{
    // With 5 bytes, -5 gives index 0, while -6 and 6 both fall outside and give -1.
    const qsizetype index = start > 0 ? start - 1 : start == 0 ? 0 : m_size + start;
    return index >= 0 && index < m_size ? index : -1;
}

qsizetype TextBuffer::Find(QByteArrayView needle, qsizetype start) const
{
    const qsizetype from = IndexOf(start);
    if (from < 0 || needle.isEmpty() || needle.size() > m_size - from)
        return -1;
    // Bounded by m_size, since m_bytes may run on past the zero byte.
    const qsizetype at = QByteArrayView(m_bytes.constData(), m_size).indexOf(needle, from);
    return at < 0 ? -1 : at + 1;
}

QByteArray TextBuffer::Extract(qsizetype start, qsizetype length) const
{
    return View(start, length).toByteArray();
}

QByteArrayView TextBuffer::View(qsizetype start, qsizetype length) const
{
    const qsizetype from = IndexOf(start);
    if (from < 0 || length < 1)
        return {};
    // Capping by the bytes left avoids adding from and length, which could overflow.
    return QByteArrayView(m_bytes.constData() + from, qMin(length, m_size - from));
}

void TextBuffer::Clear()
{
    m_bytes.clear();
    m_size = 0;
}

} // namespace core
