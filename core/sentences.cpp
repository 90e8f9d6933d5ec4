#include "sentences.h"

namespace core {
namespace {

bool IsBlank(QChar c)
{
    return c.isSpace() || c == QChar(0x3000);
}

bool IsEndMark(QChar c)
{
    return c == u'。' || c == u'！' || c == u'？' || c == u'!' || c == u'?' || c == u'；' || c == u';' || c == u'…';
}

bool IsCloser(QChar c)
{
    return c == u'”' || c == u'’' || c == u'」' || c == u'』' || c == u'）' || c == u')' || c == u'】' || c == u'》'
           || c == u'"' || c == u'\'';
}

bool IsComma(QChar c)
{
    return c == u'，' || c == u'、' || c == u',' || c == u'：' || c == u':';
}

// A Latin full stop ends a sentence when a blank or the end follows and it is no number's point.
bool IsFullStop(QStringView text, qsizetype at)
{
    if (text[at] != u'.')
        return false;
    const bool last = at + 1 == text.size();
    if (!last && !IsBlank(text[at + 1]) && !IsCloser(text[at + 1]))
        return false;
    return !(at > 0 && text[at - 1].isDigit() && !last && text[at + 1].isDigit());
}

// The end of the sentence that starts at start: just past its end mark and what stays with it,
// or the line end, or the text's end.
qsizetype SentenceEnd(QStringView text, qsizetype start)
{
    qsizetype at = start;
    while (at < text.size() && text[at] != u'\n' && text[at] != u'\r') {
        if (IsEndMark(text[at]) || IsFullStop(text, at)) {
            ++at;
            while (at < text.size() && (IsEndMark(text[at]) || IsCloser(text[at]) || text[at] == u'.'))
                ++at;
            return at;
        }
        ++at;
    }
    return at;
}

// Cuts [start, end) into pieces of at most maxLength, each ending after a comma where one stands.
void AddCut(QList<SentenceSpan> &spans, QStringView text, qsizetype start, qsizetype end, qsizetype maxLength)
{
    while (end - start > maxLength) {
        qsizetype cut = start + maxLength;
        for (qsizetype at = start + maxLength - 1; at > start; --at) {
            if (IsComma(text[at])) {
                cut = at + 1;
                break;
            }
        }
        spans.append({start, cut});
        start = cut;
        while (start < end && IsBlank(text[start]))
            ++start;
    }
    if (start < end)
        spans.append({start, end});
}

} // namespace

QList<SentenceSpan> SplitSentences(QStringView text, qsizetype maxLength)
{
    QList<SentenceSpan> spans;
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        if (at == text.size())
            break;
        const qsizetype end = SentenceEnd(text, at);
        qsizetype trimmed = end;
        while (trimmed > at && IsBlank(text[trimmed - 1]))
            --trimmed;
        AddCut(spans, text, at, trimmed, std::max<qsizetype>(maxLength, 1));
        at = end;
    }
    return spans;
}

} // namespace core
