#pragma once

#include "booksplitter.h"
#include "booktext.h"
#include "pagelayout.h"
#include "regexbudget.h"
#include "regexoutcome.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace core {

// What to look for: GBK text, plain or a regular expression; Latin letters match either case
// on request.
struct SearchQuery
{
    QByteArray text;
    bool regex = false;
    bool ignoreCase = false;
};

// One hit: its first byte and its length, in bytes of the text searched.
struct TextHit
{
    qsizetype start = 0;
    qsizetype length = 0;
};

// Why the query cannot be run (a regular expression that is not valid), in the engine's
// words; empty when it can.
QString QueryError(const SearchQuery &query);

// Every hit of the query in the GBK text, left to right and not overlapping. A hit starts and
// ends on character boundaries: bytes that spell the text across two characters (a trail byte
// and the next lead byte) are no hit. Empty matches are no hits. A regular expression (and a
// search that ignores case) runs on BoundedRegex line by line, so its hit never runs past its
// line; its work comes out of the budget (a default one when none is given). Nothing for an
// empty query, and nothing unless the outcome is Ok: Invalid, TooComplex (reason
// "表达式太复杂": the count is unknown, not 0) or Cancelled.
QList<TextHit> FindInText(QByteArrayView text, const SearchQuery &query, RegexOutcome *outcome = nullptr,
                          RegexBudget *budget = nullptr);

// A split book laid out as pages in its text: the front matter (page 0, when the book has
// one), then its chapters. Each page is the range [starts[p], starts[p + 1]).
struct BookPages
{
    QByteArray storage;         // the bytes read, when the text shares them
    QByteArray text;            // the book's text as split (GBK)
    QList<qsizetype> starts;    // one more entry than there are pages
    bool hasFrontMatter = false;

    int PageCount() const { return int(starts.size()) - 1; }
    QByteArrayView Page(int page) const { return QByteArrayView(text).sliced(starts[page], starts[page + 1] - starts[page]); }
};

// The book's pages, from its file and where its split put them, its text read in the encoding
// given (none: judged by its start, as DecodeBookText judges it); nothing (no pages) when the
// book cannot be read or has changed since it was split.
BookPages LayOutPages(const QString &bookPath, const PageLayout &layout,
                      std::optional<BookEncoding> encoding = std::nullopt);

// A hit with the rest of its line around it, cut to about `around` bytes on either side at
// character boundaries. GBK bytes.
struct HitContext
{
    QByteArray before;
    QByteArray hit;
    QByteArray after;
};

// The contexts of hits on one text, given in text order; the text is walked once in all, so
// the cost is linear in its length however many hits share a line.
QList<HitContext> ContextsOf(QByteArrayView text, const QList<TextHit> &hits, qsizetype around = 40);
HitContext ContextOf(QByteArrayView text, const TextHit &hit, qsizetype around = 40);

// The hits on one page, relative to the page's text.
struct PageHits
{
    int page = 0;
    QList<TextHit> hits;
};

} // namespace core
