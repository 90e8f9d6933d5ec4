// RegexMatcher with any pattern and text: never a crash or a hang; matches and groups lie
// inside the searched text at the positions given. The same pattern as a user's search:
// hits lie inside the text, in order and not overlapping, and an outcome other than Ok
// comes with no hits.

#include "fuzzinput.h"

#include "core/booksearch.h"
#include "core/codepage.h"
#include "core/regexmatcher.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    FuzzInput input(data + 1, size - 1);
    const QByteArray pattern = input.Next();
    const QByteArray text = input.Next();
    const QByteArrayView searched = core::UpToZero(text);

    core::RegexMatcher matcher;
    const bool ran = matcher.Create(pattern, text, options & 1, options & 2, options & 4, options & 8);
    if (!ran && (matcher.MatchCount() != 0 || !matcher.MatchText(1).isEmpty()))
        std::abort();
    for (int k = 1; k <= matcher.MatchCount(); ++k) {
        qsizetype position = -1;
        const QByteArray match = matcher.MatchText(k, &position);
        if (position < 0 || position + match.size() > searched.size() || searched.sliced(position, match.size()) != match)
            std::abort();
        for (int j = 1; j <= matcher.SubMatchCount(); ++j) {
            const QByteArray group = matcher.SubMatchText(k, j, &position);
            if (position >= 0 && searched.sliced(position, group.size()) != group)
                std::abort();
        }
    }
    matcher.ReplaceMatches(pattern);

    core::RegexOutcome outcome;
    core::RegexBudget budget(core::RegexBudget::DefaultUnits / 100);
    const QList<core::TextHit> hits = core::FindInText(searched, {pattern, true, (options & 1) != 0}, &outcome, &budget);
    if (!outcome.IsOk() && !hits.isEmpty())
        std::abort();
    qsizetype end = 0;
    for (const core::TextHit &hit : hits) {
        if (hit.start < end || hit.length <= 0 || hit.start + hit.length > searched.size())
            std::abort();
        end = hit.start + hit.length;
    }
    return 0;
}
