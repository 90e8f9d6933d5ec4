/*
 * Finds the lines a rule matches and gives each heading as a byte range. Raw bytes are searched
 * first for the runs of characters the rule requires, and only lines holding them are decoded and
 * matched. The caller's budget goes into each match, so work adds up over several calls.
 */
#include "ruleheadingfinder.h"

#include "booksplitter.h"
#include "bytesearch.h"
#include "codepage.h"
#include "headingscanner.h"
#include "tableofcontents.h"

namespace core {

RuleHeadingFinder::RuleHeadingFinder(const QString &rule)
    : m_expression(rule, true), m_literal(RequiredLiteral(rule)), m_others(RequiredLiterals(rule))
{
    // A line is found by its longest run; the other runs must stand in it too before it is
    // decoded and matched (most lines holding a common 第 hold no 章).
    m_others.removeOne(m_literal);
}

QList<Heading> RuleHeadingFinder::Find(QByteArrayView text, RegexOutcome &outcome, RegexBudget &budget)
{
    outcome = m_expression.Compiled();
    if (!outcome.IsOk())
        return {};
    QList<Heading> headings;
    const char *data = text.data();
    const auto tryLine = [&](qsizetype lineStart, qsizetype lineEnd) {
        const QByteArrayView line = text.sliced(lineStart, lineEnd - lineStart);
        if (!HoldsEvery(line, m_others))
            return true;
        const QString decoded = FromGbk(line);
        const BoundedRegex::Match match = m_expression.Find(decoded, 0, budget);
        if (match.status != RegexStatus::Ok) {
            outcome.status = match.status;
            outcome.reason = match.status == RegexStatus::TooComplex ? TooComplexMessage() : QString();
            return false;
        }
        if (!match.Found())
            return true;
        // match.start counts UTF-16 units, so the text before it is encoded again to count bytes:
        // after two full-width spaces it is 2 and at is 4.
        const qsizetype at = match.start == 0 ? 0 : ToGbk(QStringView(decoded).first(match.start)).size();
        headings.append({lineStart + qMin(at, line.size()), lineEnd});
        return true;
    };
    qsizetype from = 0;
    while (from < text.size()) {
        if (!m_literal.isEmpty()) {
            const void *hit = FindBytes(data + from, data + text.size(), m_literal);
            if (!hit)
                break;
            // The hit may stand in mid-line; the expression needs the line from its start.
            from = LineStartBefore(text, static_cast<const char *>(hit) - data, from);
        }
        const LineSpan line = LineFrom(text, from);
        // Headings already found are dropped, so an unfinished search gives no partial list.
        if (!tryLine(from, line.end))
            return {};
        from = line.next;
    }
    return headings;
}

} // namespace core
