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

} // namespace

BookPages LayOutPages(const QString &bookPath, const PageLayout &layout, std::optional<BookEncoding> encoding)
{
    BookPages pages;
    BookBytes book = ReadBook(bookPath);
    if (!book.readable || book.changed)
        return pages;
    BookText decoded = DecodeBookText(book.bytes, encoding);
    pages.text = std::move(decoded.text);
    // A GBK book's text shares the bytes read, which the pages then keep.
    if (decoded.encoding == BookEncoding::Gbk)
        pages.storage = book.bytes;
    pages.hasFrontMatter = layout.frontMatterPage;
    pages.starts = PageStarts(pages.text.size(), layout);
    return pages;
}

} // namespace core
