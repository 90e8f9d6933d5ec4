#include "cleaningrules.h"

#include "boundedregex.h"
#include "bytesearch.h"
#include "codepage.h"
#include "headingscanner.h"
#include "tableofcontents.h"

#include <memory>
#include <vector>

namespace core {

// Each rule runs over the text the rules before it left, so that hits are reported in the
// text that rule saw; with one rule (the common case) that is the text given.
CleanedText CleanText(QByteArrayView text, const QList<CleaningRule> &rules, RegexBudget *budget, bool hitsOnly)
{
    CleanedText cleaned;
    // What the rules before left: the text given until one of them replaced something.
    QByteArrayView source = text;
    RegexBudget ownBudget;
    RegexBudget &work = budget ? *budget : ownBudget;
    for (int r = 0; r < rules.size(); ++r) {
        BoundedRegex expression(rules[r].pattern, false);
        cleaned.outcome = expression.Compiled();
        if (!cleaned.outcome.IsOk())
            return {text.toByteArray(), {}, cleaned.outcome};
        // Lines without the run of characters every hit holds are not decoded, and the text
        // is copied only from its first hit on.
        const QByteArray literal = RequiredLiteral(rules[r].pattern);
        QByteArray result;
        const qsizetype hitsBefore = cleaned.hits.size();
        qsizetype copiedUpTo = 0;  // in source: what result holds stands for the bytes before
        qsizetype from = 0;
        while (from < source.size()) {
            if (!literal.isEmpty()) {
                // Found at memory speed; only its line is looked at.
                const void *hit = FindBytes(source.data() + from, source.data() + source.size(), literal);
                if (!hit)
                    break;
                from = LineStartBefore(source, static_cast<const char *>(hit) - source.data(), from);
            }
            const LineSpan line = LineFrom(source, from);
            const QByteArrayView bytes = source.sliced(from, line.end - from);
            const QString decoded = FromGbk(bytes);
            qsizetype copied = 0;  // in decoded
            const RegexStatus status = expression.FindAll(decoded, work, [&](qsizetype start, qsizetype end) {
                if (copied == 0) {
                    result += source.sliced(copiedUpTo, from - copiedUpTo);
                    copiedUpTo = from;
                }
                result += ToGbk(QStringView(decoded).sliced(copied, start - copied));
                const QByteArray hit = ToGbk(QStringView(decoded).sliced(start, end - start));
                cleaned.hits.append({result.size(), hit, rules[r].replacement, r});
                result += rules[r].replacement;
                copied = end;
            });
            if (status != RegexStatus::Ok) {
                cleaned.outcome.status = status;
                cleaned.outcome.reason = status == RegexStatus::TooComplex ? TooComplexMessage() : QString();
                return {text.toByteArray(), {}, cleaned.outcome};
            }
            if (copied > 0) {
                result += ToGbk(QStringView(decoded).sliced(copied));
                copiedUpTo = line.end;
            }
            from = line.next;
        }
        if (cleaned.hits.size() == hitsBefore)
            continue;  // no hit: the text stands as it is
        result += source.sliced(copiedUpTo);
        cleaned.text = std::move(result);
        source = cleaned.text;
    }
    if (source.data() == text.data() && !hitsOnly)
        cleaned.text = text.toByteArray();
    return cleaned;
}

} // namespace core
