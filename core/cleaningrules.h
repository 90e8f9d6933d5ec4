#pragma once

#include "regexbudget.h"
#include "regexoutcome.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace core {

// A cleaning rule: a regular expression (Perl style, run by BoundedRegex on each line, so
// that a costly one runs out of work instead of hanging) and what each of its hits becomes
// (GBK; empty deletes the hit).
struct CleaningRule
{
    QString pattern;
    QByteArray replacement;
};

// One replacement made: where its replacement starts in the text the rule gave (with one
// rule, the text returned), the hit's bytes and what took their place (GBK), and the rule
// that made it.
struct CleaningHit
{
    qsizetype start = 0;
    QByteArray before;
    QByteArray after;
    int rule = 0;
};

// The text with the rules applied: every byte not inside a hit is kept as it stands.
struct CleanedText
{
    QByteArray text;
    QList<CleaningHit> hits;
    // Ok, or why a rule could not run: Invalid (with the engine's reason) for one that is no
    // valid expression, TooComplex ("表达式太复杂") for one whose work ran out; the text is
    // then the one given, unchanged, and hits is empty.
    RegexOutcome outcome;
};

// Applies the rules, one after the other, to a GBK text, line by line (a hit never runs past
// its line; lines end as LineFrom cuts them). Hits are never empty and never overlap; a hit
// starts and ends on whole characters. The work of all rules over the text comes out of one
// budget (a default one when none is given). Meant for what is shown: a page, a line of
// search context, a sentence read aloud; the book and its cache are never changed by it.
// hitsOnly: only the hits are wanted (text is then left empty where no rule replaced anything,
// which spares a copy of a whole book when its hits are counted).
CleanedText CleanText(QByteArrayView text, const QList<CleaningRule> &rules, RegexBudget *budget = nullptr,
                      bool hitsOnly = false);

} // namespace core
