#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "regexbudget.h"
#include "regexoutcome.h"

#include <memory>
#include <optional>

namespace core {

class RuleHeadingFinder;

// A heading as the split keeps it once its text has gone by.
struct FoundHeading
{
    qsizetype start = 0;     // in the book's text, as Heading
    qsizetype titleEnd = 0;
    qsizetype blankFrom = 0;  // where the blanks right before start begin (start: none)
    quint64 squeezedLine = 0;  // hash of the heading line without its blanks
    QByteArray title;         // the line up to its first CR, cut to MaxTitleBytes
};

// A volume line (FindVolumeLines) as the split keeps it, with the chapter it opens (0-based,
// in the headings it was found among).
struct FoundVolume
{
    FoundHeading line;
    qsizetype chapter = 0;
};

// Finds a book's headings in its text given a few whole lines at a time, the way
// FindBookHeadings (or FindRuleHeadings for a rule of the user's) and MergeRepeatedHeadings
// find them in the whole text, while keeping only what each heading needs: the headings of
// a book of any size come out the same as from its text in one piece.
class HeadingCollector
{
public:
    // rule: a rule of the user's, empty for the built-in rules; mergeRepeated: headings written
    // twice in a row are one also under the heading pattern and a rule of the user's; named:
    // the named heading lines (序, 楔子, 尾声, 番外…) are headings also under the heading
    // pattern and a rule of the user's (the built-in rules always take them).
    HeadingCollector(const QString &rule, bool mergeRepeated, bool named = false);
    ~HeadingCollector();
    HeadingCollector(HeadingCollector &&) noexcept;
    HeadingCollector &operator=(HeadingCollector &&) noexcept;

    // The next lines of the text, which start at offset base: whole lines, each ending in its
    // line end (LF, CR LF or CR alone), but for the text's last line. No line may be cut in
    // two between calls, nor a CR LF.
    void AddLines(QByteArrayView lines, qsizetype base);

    // The book's headings, in order, once every line was added.
    QList<FoundHeading> Finish() const;
    // The headings the heading pattern (or the user's rule) found in the lines added so far,
    // in order and not merged: Finish gives them (merged when asked) unless the fallback rules
    // or named lines change the choice, which only the whole text tells.
    const QList<FoundHeading> &PatternHeadings() const { return m_pattern; }
    // How many lines the fallback rules may take as headings so far (none under a user's rule).
    qsizetype CandidateCount() const { return m_kinds.size(); }
    // The volume lines among the text added, given the headings Finish gave: those that are
    // no heading and stand before one, in order.
    QList<FoundVolume> Volumes(const QList<FoundHeading> &headings) const;
    // Where the blanks at the end of the text added so far begin (0: the text is blank).
    qsizetype TrailingBlankFrom() const { return m_blankFrom; }
    // Whether the user's rule ran over every line: it may be no valid expression, or its work
    // over the whole book (one budget) may run out. Once it is not Ok, no more lines are
    // matched and the headings found are not to be used.
    const RegexOutcome &RuleOutcome() const { return m_outcome; }

private:
    FoundHeading Found(QByteArrayView lines, qsizetype base, qsizetype start, qsizetype titleEnd) const;
    // The fallback rules' headings when the book is split at them rather than the pattern's.
    std::optional<QList<FoundHeading>> PreferredFallback() const;

    QString m_rule;
    std::unique_ptr<RuleHeadingFinder> m_ruleFinder;  // compiled once for every block
    bool m_merge;
    bool m_named;
    QList<FoundHeading> m_namedLines;  // for a rule of the user's, when named is asked for
    QList<FoundHeading> m_volumeLines;
    QList<FoundHeading> m_pattern;    // the heading pattern's, or the rule's
    // The fallback rules' headings: a number n >= 0 names m_pattern[n], the same line; a
    // number n < 0 names m_ownCandidates[-n - 1], one the pattern did not find.
    QList<qint32> m_candidates;  // a book has fewer than 2^31 headings
    QList<FoundHeading> m_ownCandidates;
    QList<int> m_kinds;
    qsizetype m_blankFrom = 0;
    RegexOutcome m_outcome;
    RegexBudget m_budget;
};

// Whether the heading repeats the one kept before it (both written twice in a row: only
// blanks between, and the same line or the same number), so that merging drops it.
bool RepeatsHeading(const FoundHeading &before, const FoundHeading &heading);

} // namespace core

// Moved as bytes when a list of them grows (a book of a million chapters finds a million).
Q_DECLARE_TYPEINFO(core::FoundHeading, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(core::FoundVolume, Q_RELOCATABLE_TYPE);
