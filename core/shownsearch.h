#pragma once

#include "booksearch.h"
#include "cleaningrules.h"
#include "conversiontrace.h"
#include "regexbudget.h"
#include "regexoutcome.h"
#include "scriptconverter.h"

#include <QByteArrayView>
#include <QList>
#include <QSet>

#include <memory>
#include <optional>

namespace core {

// How pages are shown, as far as it changes what a search finds: hard-wrapped lines joined,
// repeated lines left out, the script converted, cleaning rules applied (ShowText, then
// CleanShown). Layout (indents, blank lines) adds only blanks and is left out.
struct ShownForm
{
    bool join = false;
    QSet<QByteArray> hidden;  // folded lines left out; empty for none
    std::optional<ScriptConverter::Direction> script;
    QList<CleaningRule> cleaning;

    // Shown as stored: a search of the stored bytes finds what the view shows.
    bool AsStored() const { return !join && hidden.isEmpty() && !script && cleaning.isEmpty(); }
};

// Finds a query in pages as they are shown and gives the hits back in the page's stored
// bytes, the offsets the rest of the program keeps. A hit the view shows across a joined line
// break is one hit, whose stored range holds the break. The query is matched against the text
// in the script shown (typed as the reader sees it).
//
// Only pages where the shown form can differ for this query are made as shown: with lines
// joined but nothing else, a plain query of n characters can only be cut where a line starts
// with its last k characters (0 < k < n); a page with no such place is searched as it is
// stored, at the speed of FindInText. With the script converted (and nothing but joining
// besides), a plain query whose characters the conversion never changes is searched as stored
// on the pages that hold no character the conversion can turn into one of them
// (ConversionTrace); of the rest, with lines not joined, only the lines that hold such a
// character are converted (each line is converted on its own, as the view converts it).
// Cleaning and hidden lines make every page anew.
//
// Not for use on two threads at once (it owns its converter).
class ShownSearch
{
public:
    explicit ShownSearch(ShownForm form);
    ~ShownSearch();
    ShownSearch(const ShownSearch &) = delete;
    ShownSearch &operator=(const ShownSearch &) = delete;

    // The hits on one stored page (FindInText's outcome and budget rules).
    QList<TextHit> Find(QByteArrayView page, const SearchQuery &query, RegexOutcome *outcome = nullptr,
                        RegexBudget *budget = nullptr) const;

    // The hits on a page shown with lines put before it that stand for no byte of it (the
    // lines of the volume the page opens, moved from the end of the page before), shown as
    // they stand: their hits count back from the page's start (-before.size() to -1).
    QList<TextHit> Find(QByteArrayView before, QByteArrayView page, const SearchQuery &query,
                        RegexOutcome *outcome = nullptr, RegexBudget *budget = nullptr) const;

    // Whether the pages are shown as stored (nothing to join, convert, clean or hide).
    bool AsStored() const { return m_form.AsStored(); }
    // Whether lines are joined and nothing else changes what is shown.
    bool OnlyJoins() const;
    // Where joining cuts the plain text through: the text's first characters end a line
    // (blanks and a CR may follow them) and its last k characters, 0 < k < its length, start
    // the next; tail holds the line feed and those k characters. A page with no such place
    // shows the text only where its stored bytes hold it.
    struct Cut
    {
        QByteArray head;
        QByteArray tail;
    };
    static QList<Cut> JoinedCuts(const QByteArray &text);
    // Whether a cut stands at the line feed at `at` (the tail follows it there).
    static bool CutEndsBefore(QByteArrayView text, qsizetype at, const QByteArray &head);

private:
    bool NeedsShownForm(QByteArrayView page, const SearchQuery &query) const;

    // Whether the page must be converted to find the query as shown.
    bool NeedsConversion(QByteArrayView page, const SearchQuery &query) const;
    // The hits on a page whose lines are converted only where they hold a character the
    // conversion can turn into one of the query's (the query's own never change).
    QList<TextHit> FindConvertingLines(QByteArrayView page, const SearchQuery &query, RegexOutcome *outcome,
                                       RegexBudget *budget) const;

    ShownForm m_form;
    std::unique_ptr<ScriptConverter> m_converter;
    std::unique_ptr<ConversionTrace> m_trace;  // with a conversion and nothing but joining
    mutable QByteArray m_tracedText;           // the query m_traced is for
    mutable ConversionTrace::ForText m_traced;
};

// The lines the view puts at the top of a page that opens volumes: the volumes' titles in
// order, each ending as the page's lines end, and a blank line after them.
QByteArray VolumeOpening(const QList<QByteArray> &titles, QByteArrayView page);

} // namespace core
