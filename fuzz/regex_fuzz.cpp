// RegexMatcher with any pattern and text: never a crash or a hang; matches and groups lie
// inside the searched text at the positions given.

#include "fuzzinput.h"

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
    return 0;
}
