#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "boundedregex.h"
#include "headingscanner.h"
#include "regexbudget.h"
#include "regexoutcome.h"

namespace core {

// A rule of the user's made ready once (its expression compiled, its required runs of
// characters found) for finding its headings in many pieces of one text, as FindRuleHeadings
// finds them in each: a book read a block at a time compiled the rule once per block.
// One object serves one thread at a time.
class RuleHeadingFinder
{
public:
    explicit RuleHeadingFinder(const QString &rule);
    RuleHeadingFinder(const RuleHeadingFinder &) = delete;
    RuleHeadingFinder &operator=(const RuleHeadingFinder &) = delete;

    // Ok, or Invalid with the engine's reason.
    const RegexOutcome &Compiled() const { return m_expression.Compiled(); }

    // The headings in the text, as FindRuleHeadings gives them; the outcome as it says.
    QList<Heading> Find(QByteArrayView text, RegexOutcome &outcome, RegexBudget &budget);

private:
    BoundedRegex m_expression;
    QByteArray m_literal;
    QList<QByteArray> m_others;
};

} // namespace core
