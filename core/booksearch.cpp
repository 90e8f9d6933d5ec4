#include "booksearch.h"

#include "bookfile.h"
#include "bytesearch.h"
#include "booktext.h"
#include "codepage.h"
#include "fileio.h"
#include "nativepath.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include <cstring>
#include <numeric>

namespace core {
namespace {

using Byte = unsigned char;

// Finds character boundaries by walking GBK characters forward from a known boundary. A line
// feed is never part of a double-byte character, so the walk starts at most from the line's
// start, and resumes from the previous answer when that lies on the same line.
class BoundaryWalker
{
public:
    explicit BoundaryWalker(QByteArrayView text)
        : m_begin(reinterpret_cast<const Byte *>(text.data())), m_end(m_begin + text.size())
    {
    }

    bool IsBoundary(qsizetype offset)
    {
        const Byte *target = m_begin + offset;
        if (target == m_begin || target == m_end)
            return true;
        const void *lf = memrchr(m_begin, '\n', size_t(offset));
        const Byte *lineStart = lf ? static_cast<const Byte *>(lf) + 1 : m_begin;
        const Byte *p = m_walked >= lineStart && m_walked <= target ? m_walked : lineStart;
        while (p < target)
            p += GbkCharLength(p, m_end);
        m_walked = p;
        return p == target;
    }

private:
    const Byte *m_begin;
    const Byte *m_end;
    const Byte *m_walked = nullptr;
};

QList<TextHit> FindPlain(QByteArrayView text, QByteArrayView needle)
{
    QList<TextHit> hits;
    BoundaryWalker walker(text);
    const auto *data = text.data();
    qsizetype from = 0;
    while (from + needle.size() <= text.size()) {
        const void *found = FindBytes(data + from, data + text.size(), needle);
        if (!found)
            break;
        const qsizetype at = static_cast<const char *>(found) - data;
        if (walker.IsBoundary(at) && walker.IsBoundary(at + needle.size())) {
            hits.append({at, needle.size()});
            from = at + needle.size();
        } else {
            from = at + 1;
        }
    }
    return hits;
}

QRegularExpression ExpressionOf(const SearchQuery &query)
{
    const QString pattern = query.regex ? FromGbk(query.text) : QRegularExpression::escape(FromGbk(query.text));
    QRegularExpression::PatternOptions options = QRegularExpression::MultilineOption;
    if (query.ignoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options);
}

// Matches are found in the decoded text and brought back to bytes: the bytes between two
// matches are the GBK of the characters between them.
QList<TextHit> FindExpression(QByteArrayView text, const QRegularExpression &expression)
{
    QList<TextHit> hits;
    const QString decoded = FromGbk(text);
    qsizetype characters = 0;
    qsizetype bytes = 0;
    QRegularExpressionMatchIterator it = expression.globalMatch(decoded);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength() == 0)
            continue;
        bytes += ToGbk(QStringView(decoded).sliced(characters, match.capturedStart() - characters)).size();
        const qsizetype length = ToGbk(match.capturedView()).size();
        hits.append({bytes, length});
        bytes += length;
        characters = match.capturedEnd();
    }
    return hits;
}

} // namespace

HitContext ContextOf(QByteArrayView text, const TextHit &hit, qsizetype around)
{
    const auto *begin = reinterpret_cast<const Byte *>(text.data());
    const auto *end = begin + text.size();
    const void *lf = memrchr(begin, '\n', size_t(hit.start));
    const Byte *lineStart = lf ? static_cast<const Byte *>(lf) + 1 : begin;
    const Byte *hitStart = begin + hit.start;
    const Byte *hitEnd = hitStart + hit.length;
    // The first character boundary no more than `around` bytes before the hit.
    const Byte *from = lineStart;
    for (const Byte *p = lineStart; p < hitStart; p += GbkCharLength(p, end)) {
        if (hitStart - p <= around) {
            from = p;
            break;
        }
    }
    const Byte *to = hitEnd;
    while (to < end && *to != '\n' && *to != '\r' && to - hitEnd < around)
        to += GbkCharLength(to, end);
    const auto bytes = [](const Byte *a, const Byte *b) {
        return QByteArray(reinterpret_cast<const char *>(a), b - a);
    };
    return {bytes(from, hitStart), bytes(hitStart, hitEnd), bytes(hitEnd, to)};
}

QString QueryError(const SearchQuery &query)
{
    if (!query.regex)
        return {};
    const QRegularExpression expression = ExpressionOf(query);
    return expression.isValid() ? QString() : expression.errorString();
}

QList<TextHit> FindInText(QByteArrayView text, const SearchQuery &query)
{
    if (query.text.isEmpty() || text.isEmpty())
        return {};
    if (!query.regex && !query.ignoreCase)
        return FindPlain(text, query.text);
    const QRegularExpression expression = ExpressionOf(query);
    if (!expression.isValid())
        return {};
    return FindExpression(text, expression);
}

namespace {

// Page starts for a text of the given size, as LayOutPages makes them.
QList<qsizetype> PageStarts(qsizetype textSize, const SplitResult &split)
{
    const qint64 chapters = std::accumulate(split.chapterSizes.cbegin(), split.chapterSizes.cend(), qint64(0));
    const qsizetype firstChapter = textSize - chapters;
    if (firstChapter < 0 || split.chapterSizes.size() != split.chapterCount)
        return {};
    QList<qsizetype> starts;
    if (!split.frontMatterFile.isEmpty())
        starts.append(0);
    qsizetype at = firstChapter;
    for (const qint64 size : split.chapterSizes) {
        starts.append(at);
        at += size;
    }
    starts.append(at);
    if (starts.size() == 1)
        starts.clear();
    return starts;
}

// Sorts hits in the whole text into pages; a hit across a page's end belongs to none.
void AddToPages(QList<PageHits> &pages, const QList<qsizetype> &starts, qsizetype base, const QList<TextHit> &hits)
{
    for (const TextHit &hit : hits) {
        const qsizetype at = base + hit.start;
        const auto after = std::upper_bound(starts.cbegin(), starts.cend(), at);
        const int page = int(after - starts.cbegin()) - 1;
        if (page < 0 || after == starts.cend() || at + hit.length > *after)
            continue;
        if (pages.isEmpty() || pages.back().page != page)
            pages.append(PageHits{page, {}});
        pages.back().hits.append({at - starts[page], hit.length});
    }
}

// The plain search of a GBK book read in pieces that end at a line feed, so that every piece
// starts on a character boundary. Nothing when the book is not plainly GBK (a byte-order
// mark, UTF-8, Big5 or a zero byte), which the caller then searches decoded.
std::optional<QList<PageHits>> SearchGbkInPieces(const QString &bookPath, const SplitResult &split, QByteArrayView needle)
{
    constexpr qsizetype Piece = 1 << 20;
    const FileStatus status = StatFile(bookPath);
    const int fd = ::open(NativePath(bookPath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || status.kind != FileKind::Regular) {
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    const auto closeBook = qScopeGuard([fd] { ::close(fd); });
    const QList<qsizetype> starts = PageStarts(qsizetype(status.size), split);
    QList<PageHits> pages;
    QByteArray buffer(Piece + needle.size(), Qt::Uninitialized);
    qsizetype carried = 0;  // bytes of the last line of the previous piece, moved to the front
    qsizetype base = 0;     // offset in the book of buffer[0]
    bool first = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data() + carried, size_t(buffer.size() - carried));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        const qsizetype filled = carried + got;
        const QByteArrayView view(buffer.constData(), filled);
        if (first) {
            first = false;
            const QByteArrayView sample = view.first(qMin<qsizetype>(filled, 64 * 1024));
            const qsizetype lastLine = sample.lastIndexOf('\n');
            const QByteArrayView whole = lastLine < 0 ? sample : sample.first(lastLine + 1);
            if (DecodeBookText(whole).encoding != BookEncoding::Gbk || IsStrictUtf8(whole))
                return std::nullopt;
        }
        if (view.contains('\0'))
            return std::nullopt;
        const qsizetype lf = got == 0 ? filled - 1 : view.lastIndexOf('\n');
        const qsizetype end = lf < 0 ? filled : lf + 1;
        AddToPages(pages, starts, base, FindPlain(view.first(end), needle));
        if (got == 0)
            break;
        carried = filled - end;
        std::memmove(buffer.data(), buffer.constData() + end, size_t(carried));
        base += end;
        if (carried == buffer.size())
            buffer.resize(buffer.size() * 2);
    }
    if (qsizetype(status.size) != base + carried)
        return std::nullopt;
    return pages;
}

} // namespace

QList<PageHits> SearchBook(const QString &bookPath, const SplitResult &split, const SearchQuery &query)
{
    if (query.text.isEmpty())
        return {};
    if (!query.regex && !query.ignoreCase) {
        if (std::optional<QList<PageHits>> pages = SearchGbkInPieces(bookPath, split, query.text))
            return *std::move(pages);
    }
    const BookPages pages = LayOutPages(bookPath, split);
    QList<PageHits> found;
    for (int page = 0; page < pages.PageCount(); ++page) {
        QList<TextHit> hits = FindInText(pages.Page(page), query);
        if (!hits.isEmpty())
            found.append(PageHits{page, std::move(hits)});
    }
    return found;
}

BookPages LayOutPages(const QString &bookPath, const SplitResult &split)
{
    BookPages pages;
    BookBytes book = ReadBook(bookPath);
    if (!book.readable || book.changed)
        return pages;
    BookText decoded = DecodeBookText(book.bytes);
    pages.text = std::move(decoded.text);
    // A GBK book's text shares the bytes read, which the pages then keep.
    if (decoded.encoding == BookEncoding::Gbk)
        pages.storage = book.bytes;
    pages.hasFrontMatter = !split.frontMatterFile.isEmpty();
    pages.starts = PageStarts(pages.text.size(), split);
    return pages;
}

} // namespace core
