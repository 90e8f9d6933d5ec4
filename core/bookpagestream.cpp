#include "bookpagestream.h"

#include "booktext.h"

#include <numeric>

namespace core {

BookPageStream::BookPageStream(const QString &bookPath, const QByteArray &signature, QList<qint64> pageSizes,
                               qint64 skipped, qsizetype blockBytes)
    : m_reader(std::make_unique<BookReader>(bookPath, blockBytes))
{
    m_starts.reserve(pageSizes.size() + 1);
    qint64 at = skipped;
    for (const qint64 size : pageSizes) {
        m_starts.append(at);
        at += size;
    }
    m_starts.append(at);
    if (signature.isEmpty() || m_reader->Signature() != signature || at != m_reader->Size())
        return;
    m_block = m_reader->Next();
    m_usable = m_block.size() == qMin<qint64>(m_reader->BlockBytes(), at) && StartsAsPlainGbk(m_block);
    // A text that ends at a zero byte is shorter than the file; the sizes above say no such
    // thing happened when the split read it, and the signature that the file is as it was.
}

BookPageStream::~BookPageStream() = default;

bool BookPageStream::SkipTo(qint64 at)
{
    while (m_at + m_block.size() <= at) {
        m_at += m_block.size();
        m_block = m_reader->Next();
        if (m_block.isEmpty())
            return false;
    }
    m_block = m_block.sliced(at - m_at);
    m_at = at;
    return true;
}

std::optional<QByteArray> BookPageStream::Page(int page)
{
    if (!m_usable || page < m_next || page + 1 >= m_starts.size()) {
        m_usable = false;
        return std::nullopt;
    }
    m_next = page + 1;
    const qint64 from = m_starts[page];
    const qint64 size = m_starts[page + 1] - from;
    if (size == 0)
        return QByteArray();
    if (!SkipTo(from)) {
        m_usable = false;
        return std::nullopt;
    }
    if (m_block.size() >= size) {
        QByteArray shared = QByteArray::fromRawData(m_block.data(), size);
        m_block = m_block.sliced(size);
        m_at += size;
        return shared;
    }
    // A page across blocks is put together.
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        if (m_block.isEmpty()) {
            m_block = m_reader->Next();
            if (m_block.isEmpty()) {
                m_usable = false;
                return std::nullopt;
            }
        }
        const qsizetype take = qMin<qsizetype>(m_block.size(), size - bytes.size());
        bytes.append(m_block.first(take));
        m_block = m_block.sliced(take);
        m_at += take;
    }
    return bytes;
}

} // namespace core
