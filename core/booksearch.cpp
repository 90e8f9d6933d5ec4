#include "booksearch.h"

#include "bookfile.h"
#include "bookreader.h"
#include "boundedregex.h"
#include "headingscanner.h"
#include "bytesearch.h"
#include "booktext.h"
#include "codepage.h"
#include "fileio.h"
#include "nativepath.h"
#include "shownsearch.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include <cstring>
#include <memory>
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
        // The walk starts at the latest boundary known before the target (or at the line's
        // start after it), so asking about ever later offsets costs the text's length in all,
        // even on a line of megabytes.
        const Byte *floor = m_begin;
        for (const Byte *known : {m_last, m_earlier}) {
            if (known && known <= target && known > floor)
                floor = known;
        }
        const void *lf = memrchr(floor, '\n', size_t(target - floor));
        const Byte *p = lf ? static_cast<const Byte *>(lf) + 1 : floor;
        const Byte *before = p;
        while (p < target) {
            before = p;
            p += GbkCharLength(p, m_end);
        }
        m_earlier = m_last;
        m_last = p == target ? p : before;
        return p == target;
    }

private:
    const Byte *m_begin;
    const Byte *m_end;
    // The last boundary at or before each of the last two offsets asked about.
    const Byte *m_last = nullptr;
    const Byte *m_earlier = nullptr;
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

// The query's expression, kept compiled for the next page of the same search on this thread.
BoundedRegex &ExpressionOf(const SearchQuery &query)
{
    thread_local std::unique_ptr<BoundedRegex> kept;
    const QString pattern = query.regex ? FromGbk(query.text) : QRegularExpression::escape(FromGbk(query.text));
    if (!kept || kept->Pattern() != pattern || kept->IgnoresCase() != query.ignoreCase)
        kept = std::make_unique<BoundedRegex>(pattern, query.ignoreCase);
    return *kept;
}

// Matches are found line by line (a hit never runs past its line) in the decoded text and
// brought back to the bytes they were decoded from.
QList<TextHit> FindExpression(QByteArrayView text, BoundedRegex &expression, RegexBudget &budget, RegexOutcome &outcome)
{
    QList<TextHit> hits;
    const QString decoded = FromGbk(text);
    const QStringView all(decoded);
    // Offsets come from the bytes themselves: a byte that forms no character is one U+FFFD in
    // the decoded text but four bytes if encoded again.
    std::vector<qsizetype> byteOf = Utf16ByteOffsets(text);
    if (byteOf.size() != size_t(all.size()) + 1)
        return {};  // never expected: the walk and the decoder disagree
    qsizetype lineStart = 0;
    while (lineStart <= all.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < all.size() && all[lineEnd] != u'\n' && all[lineEnd] != u'\r')
            ++lineEnd;
        const RegexStatus status =
            expression.FindAll(all.sliced(lineStart, lineEnd - lineStart), budget, [&](qsizetype start, qsizetype end) {
                const qsizetype first = byteOf[size_t(lineStart + start)];
                hits.append({first, byteOf[size_t(lineStart + end)] - first});
            });
        if (status != RegexStatus::Ok) {
            outcome.status = status;
            outcome.reason = status == RegexStatus::TooComplex ? TooComplexMessage() : QString();
            return {};
        }
        if (lineEnd == all.size())
            break;
        lineStart = lineEnd + (all[lineEnd] == u'\r' && lineEnd + 1 < all.size() && all[lineEnd + 1] == u'\n' ? 2 : 1);
    }
    return hits;
}

} // namespace

QList<HitContext> ContextsOf(QByteArrayView text, const QList<TextHit> &hits, qsizetype around)
{
    QList<HitContext> contexts;
    contexts.reserve(hits.size());
    const auto *begin = reinterpret_cast<const Byte *>(text.data());
    const auto *end = begin + text.size();
    const auto bytes = [](const Byte *a, const Byte *b) {
        return QByteArray(reinterpret_cast<const char *>(a), b - a);
    };
    // Hits come in order, so the line start and the walk to each context's first character
    // both resume where the previous hit left them: the text is walked once in all.
    qsizetype lineStart = 0;
    qsizetype previousStart = 0;
    const Byte *walked = begin;
    for (const TextHit &hit : hits) {
        const qsizetype start = LineStartBefore(text, hit.start, previousStart);
        // LineStartBefore gives its floor back when no line break lies after it.
        if (start != previousStart || contexts.isEmpty())
            lineStart = start;
        previousStart = hit.start;
        const Byte *hitStart = begin + hit.start;
        const Byte *hitEnd = hitStart + hit.length;
        // The first character boundary no more than `around` bytes before the hit.
        if (walked < begin + lineStart || walked > hitStart)
            walked = begin + lineStart;
        while (walked < hitStart && hitStart - walked > around)
            walked += GbkCharLength(walked, end);
        const Byte *from = walked < hitStart ? walked : hitStart;
        const Byte *to = hitEnd;
        while (to < end && *to != '\n' && *to != '\r' && to - hitEnd < around)
            to += GbkCharLength(to, end);
        contexts.append({bytes(from, hitStart), bytes(hitStart, hitEnd), bytes(hitEnd, to)});
    }
    return contexts;
}

HitContext ContextOf(QByteArrayView text, const TextHit &hit, qsizetype around)
{
    return ContextsOf(text, {hit}, around).front();
}

QString QueryError(const SearchQuery &query)
{
    if (!query.regex)
        return {};
    return ExpressionOf(query).Compiled().reason;
}

QList<TextHit> FindInText(QByteArrayView text, const SearchQuery &query, RegexOutcome *outcome, RegexBudget *budget)
{
    RegexOutcome ignored;
    RegexOutcome &result = outcome ? *outcome : ignored;
    result = {};
    if (query.text.isEmpty() || text.isEmpty())
        return {};
    if (!query.regex && !query.ignoreCase)
        return FindPlain(text, query.text);
    BoundedRegex &expression = ExpressionOf(query);
    result = expression.Compiled();
    if (!result.IsOk())
        return {};
    RegexBudget ownBudget;
    return FindExpression(text, expression, budget ? *budget : ownBudget, result);
}

namespace {

// Page starts for a text of the given size, as LayOutPages makes them.
QList<qsizetype> PageStarts(qsizetype textSize, const PageLayout &layout)
{
    const qint64 chapters = std::accumulate(layout.chapterSizes.cbegin(), layout.chapterSizes.cend(), qint64(0));
    const qsizetype firstChapter = textSize - chapters;
    if (firstChapter < 0)
        return {};
    QList<qsizetype> starts;
    if (layout.frontMatterPage)
        starts.append(0);
    qsizetype at = firstChapter;
    for (const qint64 size : layout.chapterSizes) {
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

// The last character boundary at or before limit in a piece that starts on one.
qsizetype LastBoundaryBefore(QByteArrayView piece, qsizetype limit)
{
    const auto *begin = reinterpret_cast<const Byte *>(piece.data());
    const auto *end = begin + piece.size();
    qsizetype boundary = 0;
    for (const Byte *p = begin; p - begin <= limit && p < end; p += GbkCharLength(p, end))
        boundary = p - begin;
    return limit >= piece.size() ? piece.size() : boundary;
}

// Adds the pages of the piece (at base in the text) where a mark stands.
void MarkPages(QList<int> &marked, const QList<qsizetype> &starts, qsizetype base, QByteArrayView piece,
               const QList<ShownSearch::Cut> &marks)
{
    const auto mark = [&](qsizetype at) {
        const int page = int(std::upper_bound(starts.cbegin(), starts.cend(), base + at) - starts.cbegin()) - 1;
        if (page >= 0 && page + 1 < starts.size() && (marked.isEmpty() || marked.back() < page))
            marked.append(page);
    };
    for (const ShownSearch::Cut &cut : marks) {
        // The line before lies in the piece before: the page is searched as shown anyway.
        if (base > 0 && piece.startsWith(QByteArrayView(cut.tail).sliced(1)))
            mark(0);
        for (const char *from = piece.data(), *end = piece.data() + piece.size();
             const char *found = FindBytes(from, end, cut.tail); from = found + 1) {
            if (ShownSearch::CutEndsBefore(piece, found - piece.data(), cut.head))
                mark(found - piece.data());
        }
    }
    std::sort(marked.begin(), marked.end());
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
}

// Bytes [from, from + size) of the file, or nothing when they cannot all be read.
std::optional<QByteArray> ReadRange(int fd, qsizetype from, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(size - got), off_t(from + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        got += n;
    }
    return bytes;
}

struct PieceHits
{
    QList<TextHit> hits;
    qsizetype end = 0;  // where the next piece starts
};

// The hits of a piece read from the book and where the next piece starts: after its last line
// break (LF or CR, bytes no character holds), so a hit is never cut at the piece's edge. A
// piece that holds no line break (a line longer than the piece) is cut at a character
// boundary: the hits that start before it count here, and the next piece starts after the
// last of them, so none is lost or counted twice.
PieceHits SearchPiece(QByteArrayView piece, QByteArrayView needle, bool last)
{
    if (last)
        return {FindPlain(piece, needle), piece.size()};
    if (const qsizetype lineBreak = qMax(piece.lastIndexOf('\n'), piece.lastIndexOf('\r')); lineBreak >= 0)
        return {FindPlain(piece.first(lineBreak + 1), needle), lineBreak + 1};
    const qsizetype cut = LastBoundaryBefore(piece, piece.size() - needle.size());
    PieceHits found{FindPlain(piece, needle), cut};
    while (!found.hits.isEmpty() && found.hits.back().start >= cut)
        found.hits.removeLast();
    if (!found.hits.isEmpty())
        found.end = qMax(cut, found.hits.back().start + found.hits.back().length);
    return found;
}

// The plain search of a GBK book read in pieces that end at a line break (or, within a longer
// line, at a character boundary), so that every piece starts on a character boundary. Nothing when the book is not plainly GBK (a byte-order
// mark, UTF-8, Big5 or a zero byte), which the caller then searches decoded.
// Pages where a mark stands are added to marked (in page order, once each); a mark at a
// piece's start counts too, as the piece before ended with its line feed.
std::optional<QList<PageHits>> SearchGbkInPieces(const QString &bookPath, const SplitResult &split, QByteArrayView needle,
                                                 const QList<ShownSearch::Cut> &marks = {}, QList<int> *marked = nullptr)
{
    BookReader reader(bookPath);
    if (!reader.IsOpen())
        return std::nullopt;
    const QList<qsizetype> starts = PageStarts(qsizetype(reader.Size()), PageLayout::Of(split));
    // The split ended the text at the book's first zero byte (the file is then searched
    // decoded); a split whose text is as long as the file found none there.
    const qint64 splitText = std::accumulate(split.chapterSizes.cbegin(), split.chapterSizes.cend(), split.frontMatterSize);
    const bool mayHoldZero = splitText != reader.Size();
    QList<PageHits> pages;
    // The blocks are searched where they lie; only the line cut by a block's end is copied, to
    // be searched whole with the start of the next block.
    QByteArray carried;
    qsizetype base = 0;  // offset in the book of the next byte to search
    const auto search = [&](QByteArrayView piece, bool last) {
        const auto [hits, end] = SearchPiece(piece, needle, last);
        AddToPages(pages, starts, base, hits);
        if (marked)
            MarkPages(*marked, starts, base, piece.first(end), marks);
        base += end;
        return end;
    };
    bool first = true;
    for (QByteArrayView block = reader.Next(); !block.isEmpty(); block = reader.Next()) {
        if (first) {
            first = false;
            if (!StartsAsPlainGbk(block))
                return std::nullopt;
        }
        if (mayHoldZero && block.contains('\0'))
            return std::nullopt;
        if (!carried.isEmpty()) {
            const qsizetype lf = block.indexOf('\n');
            const qsizetype cr = block.first(lf < 0 ? block.size() : lf).indexOf('\r');
            const qsizetype lineEnd = cr >= 0 ? cr : lf;
            if (lineEnd < 0) {
                carried += block;
                // A line longer than a block is searched up to a character boundary.
                if (carried.size() > reader.BlockBytes())
                    carried.remove(0, search(carried, false));
                continue;
            }
            carried += block.first(lineEnd + 1);
            search(carried, false);
            carried.clear();
            block = block.sliced(lineEnd + 1);
        }
        carried = block.sliced(search(block, false)).toByteArray();
    }
    search(carried, true);
    if (reader.Changed())
        return std::nullopt;
    return pages;
}

} // namespace

QList<PageHits> SearchBook(const QString &bookPath, const SplitResult &split, const SearchQuery &query,
                           RegexOutcome *outcome, RegexBudget *budget)
{
    RegexOutcome ignored;
    RegexOutcome &result = outcome ? *outcome : ignored;
    result = {};
    if (query.text.isEmpty())
        return {};
    if (!query.regex && !query.ignoreCase) {
        if (std::optional<QList<PageHits>> pages = SearchGbkInPieces(bookPath, split, query.text))
            return *std::move(pages);
    }
    RegexBudget ownBudget;
    RegexBudget &work = budget ? *budget : ownBudget;
    const BookPages pages = LayOutPages(bookPath, PageLayout::Of(split));
    QList<PageHits> found;
    for (int page = 0; page < pages.PageCount(); ++page) {
        QList<TextHit> hits = FindInText(pages.Page(page), query, &result, &work);
        if (!result.IsOk())
            return {};
        if (!hits.isEmpty())
            found.append(PageHits{page, std::move(hits)});
    }
    return found;
}

namespace {

// Lines joined and nothing else, a plain query, a GBK book: the book is searched in pieces as
// stored, and only the pages where joining cuts the query through are read again and searched
// as shown. Nothing when the book is no plain GBK.
std::optional<QList<PageHits>> SearchJoinedInPieces(const QString &bookPath, const SplitResult &split,
                                                    const SearchQuery &query, const ShownSearch &shown)
{
    QList<int> marked;
    std::optional<QList<PageHits>> pages =
        SearchGbkInPieces(bookPath, split, query.text, ShownSearch::JoinedCuts(query.text), &marked);
    if (!pages || marked.isEmpty())
        return pages;
    const int fd = ::open(NativePath(bookPath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    const auto closeBook = qScopeGuard([fd] { ::close(fd); });
    const QList<qsizetype> starts = PageStarts(qsizetype(StatFile(bookPath).size), PageLayout::Of(split));
    QList<PageHits> merged;
    qsizetype next = 0;
    for (const int page : marked) {
        while (next < pages->size() && (*pages)[next].page < page)
            merged.append((*pages)[next++]);
        if (next < pages->size() && (*pages)[next].page == page)
            ++next;
        const std::optional<QByteArray> text = ReadRange(fd, starts[page], starts[page + 1] - starts[page]);
        if (!text)
            return std::nullopt;
        if (QList<TextHit> hits = shown.Find(*text, query); !hits.isEmpty())
            merged.append({page, std::move(hits)});
    }
    while (next < pages->size())
        merged.append((*pages)[next++]);
    return merged;
}

} // namespace

QList<PageHits> SearchBookAsShown(const QString &bookPath, const SplitResult &split, const SearchQuery &query,
                                  const ShownSearch &shown, RegexOutcome *outcome, RegexBudget *budget)
{
    RegexOutcome ignored;
    RegexOutcome &result = outcome ? *outcome : ignored;
    result = {};
    if (query.text.isEmpty())
        return {};
    if (shown.AsStored())
        return SearchBook(bookPath, split, query, outcome, budget);
    if (!query.regex && !query.ignoreCase && shown.OnlyJoins()) {
        if (std::optional<QList<PageHits>> pages = SearchJoinedInPieces(bookPath, split, query, shown))
            return *std::move(pages);
    }
    RegexBudget ownBudget;
    RegexBudget &work = budget ? *budget : ownBudget;
    const BookPages pages = LayOutPages(bookPath, PageLayout::Of(split));
    QList<PageHits> found;
    for (int page = 0; page < pages.PageCount(); ++page) {
        QList<TextHit> hits = shown.Find(pages.Page(page), query, &result, &work);
        if (!result.IsOk())
            return {};
        if (!hits.isEmpty())
            found.append(PageHits{page, std::move(hits)});
    }
    return found;
}

BookPages LayOutPages(const QString &bookPath, const PageLayout &layout)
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
    pages.hasFrontMatter = layout.frontMatterPage;
    pages.starts = PageStarts(pages.text.size(), layout);
    return pages;
}

} // namespace core
