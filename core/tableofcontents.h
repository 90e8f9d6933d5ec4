#pragma once

#include "headingnumber.h"
#include "headingscanner.h"
#include "regexbudget.h"
#include "regexoutcome.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace core {

// The headings a rule of the user's finds: on every line (as LineFrom cuts them) the regular
// expression (BoundedRegex, Latin letters in either case) matches, a heading starts where the
// match starts. A rule that holds a literal run of characters other than Latin letters
// outside groups, classes and alternatives only looks at lines holding that run, found at
// memory speed; other rules look at every line. The rule's work over the whole text comes
// out of the budget (a default one when none is given). Nothing unless the outcome is Ok:
// Invalid with the engine's reason for a rule that is no valid expression, TooComplex (the
// reason "表达式太复杂") for one whose work runs out, Cancelled when the budget's stop is set.
QList<Heading> FindRuleHeadings(QByteArrayView text, const QString &rule, RegexOutcome *outcome = nullptr,
                                RegexBudget *budget = nullptr);

// Whether the rule is a valid expression (Ok), or why not (Invalid).
RegexOutcome CheckRule(const QString &rule);

// The run of characters every match of the rule holds, in GBK, as FindRuleHeadings uses it;
// empty when there is none it can rely on. RequiredLiterals gives every such run, in the
// rule's order (none when an alternative at the top may do without them), and the longest
// is RequiredLiteral.
QByteArray RequiredLiteral(const QString &rule);
QList<QByteArray> RequiredLiterals(const QString &rule);
// Whether the GBK line holds each of the literals as bytes: a line that does not cannot match.
bool HoldsEvery(QByteArrayView line, const QList<QByteArray> &literals);

// One row of a table of contents.
struct TocEntry
{
    QByteArray title;      // GBK (TocTitle); empty unless asked for
    qsizetype start = 0;   // the chapter's first byte in the text
    qsizetype bytes = 0;   // the chapter's size in bytes
    qsizetype characters = 0;  // a four-byte GB18030 character counts as two
    QStringList flags;     // empty, repeated, gap, duplicate, backwards, prose
};

// The chapters the headings cut the text into, with what looks wrong about each:
// - empty: the heading is followed at once by another (nothing but blanks between);
// - repeated: the same heading line as the one before, or one with the same number
//   (NumberOfHeading), with only blank lines between;
// - gap, duplicate, backwards: its number (per unit: 章 apart from 卷) skips ahead, equals
//   one seen before, or goes back below the last without having been seen. The number
//   expected next follows the last one that was not seen before: a duplicate does not move
//   it, so 14, 15, 16, 15, 17 flags the second 15 alone.
// - prose: it reads as a sentence (ends in 。！？!? or has more than 40 characters).
// Characters are counted, and titles copied, only when parts asks for them (they are 0 and
// empty otherwise): a list that keeps the text can read each title there (TocTitle) instead of
// holding a copy of each, which for a million chapters is most of the table's memory.
struct TocParts
{
    bool characters = true;
    bool titles = true;
};
QList<TocEntry> TableOfContents(QByteArrayView text, const QList<Heading> &headings, TocParts parts = {});

// The title of the heading that starts at start (in the text): the rest of its line, without
// its line end, cut to MaxTitleBytes.
QByteArrayView TocTitle(QByteArrayView text, qsizetype start);

} // namespace core
