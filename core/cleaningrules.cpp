#include "cleaningrules.h"

#include "boundedregex.h"
#include "codepage.h"
#include "headingscanner.h"

#include <memory>
#include <vector>

namespace core {

// Each rule runs over the text the rules before it left, so that hits are reported in the
// text that rule saw; with one rule (the common case) that is the text given.
CleanedText CleanText(QByteArrayView text, const QList<CleaningRule> &rules, RegexBudget *budget)
{
    CleanedText cleaned;
    cleaned.text = text.toByteArray();
    RegexBudget ownBudget;
    RegexBudget &work = budget ? *budget : ownBudget;
    for (int r = 0; r < rules.size(); ++r) {
        BoundedRegex expression(rules[r].pattern, false);
        cleaned.outcome = expression.Compiled();
        if (!cleaned.outcome.IsOk())
            return {text.toByteArray(), {}, cleaned.outcome};
        const QByteArray source = cleaned.text;
        QByteArray result;
        result.reserve(source.size());
        qsizetype from = 0;
        while (from < source.size()) {
            const LineSpan line = LineFrom(source, from);
            const QByteArrayView bytes = QByteArrayView(source).sliced(from, line.end - from);
            const QString decoded = FromGbk(bytes);
            qsizetype copied = 0;  // in decoded
            const RegexStatus status = expression.FindAll(decoded, work, [&](qsizetype start, qsizetype end) {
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
            // A line without hits keeps its own bytes, also those that form no character.
            if (copied == 0)
                result += bytes;
            else
                result += ToGbk(QStringView(decoded).sliced(copied));
            result += QByteArrayView(source).sliced(line.end, line.next - line.end);
            from = line.next;
        }
        cleaned.text = result;
    }
    return cleaned;
}

} // namespace core
