#pragma once

#include "booksearch.h"
#include "cleaningrules.h"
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
// stored, at the speed of FindInText. Conversion and cleaning make every page anew.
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

    // Whether lines are joined and nothing else changes what is shown.
    bool OnlyJoins() const;
    // What a page holds where joining cuts the plain text through (a line feed, then the
    // text's last k characters, 0 < k < its length); a page with none of them shows the text
    // only where its stored bytes hold it.
    static QList<QByteArray> JoinedCuts(const QByteArray &text);

private:
    bool NeedsShownForm(QByteArrayView page, const SearchQuery &query) const;

    ShownForm m_form;
    std::unique_ptr<ScriptConverter> m_converter;
};

} // namespace core
