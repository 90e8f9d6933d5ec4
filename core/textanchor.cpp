#include "textanchor.h"

#include "bytesearch.h"
#include "codepage.h"

#include <algorithm>
#include <cstdlib>

namespace core {
namespace {

// The start of the character holding byte `at`, walking from a known character start.
qint64 CharStartAtOrBefore(QByteArrayView text, qint64 from, qint64 at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    qint64 start = from;
    while (start < at) {
        const int step = GbkCharLength(p + start, end);
        if (start + step > at)
            break;
        start += step;
    }
    return start;
}

// The end of the character holding byte `at - 1`, walking from a known character start.
qint64 CharEndAtOrAfter(QByteArrayView text, qint64 from, qint64 at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    qint64 position = from;
    while (position < at && position < text.size())
        position += GbkCharLength(p + position, end);
    return std::min<qint64>(position, text.size());
}

// Every place of the needle, the one nearest the hint kept; the text bytes' own offset is
// needleStart bytes into the needle.
std::optional<qint64> Nearest(QByteArrayView text, QByteArrayView needle, qint64 needleStart, qint64 hint)
{
    if (needle.isEmpty())
        return std::nullopt;
    std::optional<qint64> best;
    const char *begin = text.data();
    const char *end = begin + text.size();
    for (const char *at = FindBytes(begin, end, needle); at; at = FindBytes(at + 1, end, needle)) {
        const qint64 place = (at - begin) + needleStart;
        if (!best || std::llabs(place - hint) < std::llabs(*best - hint))
            best = place;
        if (place > hint)
            break;  // later places are only farther away
    }
    return best;
}

} // namespace

TextAnchor MakeAnchor(QByteArrayView bookText, qint64 offset, qint64 length)
{
    const qint64 size = bookText.size();
    offset = std::clamp<qint64>(offset, 0, size);
    // A line feed is never part of a double-byte character, so the byte after one is a
    // character start; walking from there finds the book's own character starts. (Walking from
    // any other byte can stay out of step through a whole run of Chinese text.)
    const qint64 lookBack = std::max<qint64>(0, offset - 4 * ContextBytes);
    const qint64 lineFeed = bookText.first(lookBack).lastIndexOf('\n');
    const qint64 contextStart = lineFeed < 0 ? 0 : lineFeed + 1;
    const qint64 start = CharStartAtOrBefore(bookText, contextStart, offset);
    const qint64 end = CharEndAtOrAfter(bookText, start, std::clamp<qint64>(offset + length, start, size));
    const qint64 beforeStart = CharEndAtOrAfter(bookText, contextStart, std::max<qint64>(contextStart, start - ContextBytes));
    const qint64 afterEnd = CharStartAtOrBefore(bookText, end, std::min<qint64>(size, end + ContextBytes));

    TextAnchor anchor;
    anchor.offset = start;
    anchor.text = bookText.sliced(start, end - start).toByteArray();
    anchor.before = bookText.sliced(beforeStart, start - beforeStart).toByteArray();
    anchor.after = bookText.sliced(end, afterEnd - end).toByteArray();
    return anchor;
}

std::optional<qint64> FindAnchor(QByteArrayView bookText, const TextAnchor &anchor)
{
    // An offset from a damaged record may lie anywhere: it only says where to look first.
    const qint64 old = qBound<qint64>(0, anchor.offset, bookText.size());
    const qint64 beforeSize = anchor.before.size();
    if (old >= beforeSize && old + anchor.text.size() + anchor.after.size() <= bookText.size()
        && bookText.sliced(old - beforeSize, beforeSize) == anchor.before
        && bookText.sliced(old, anchor.text.size()) == anchor.text
        && bookText.sliced(old + anchor.text.size(), anchor.after.size()) == anchor.after)
        return old;
    if (anchor.text.isEmpty())
        return std::nullopt;
    if (auto place = Nearest(bookText, anchor.before + anchor.text + anchor.after, beforeSize, old))
        return place;
    if (!anchor.before.isEmpty())
        if (auto place = Nearest(bookText, anchor.before + anchor.text, beforeSize, old))
            return place;
    if (!anchor.after.isEmpty())
        if (auto place = Nearest(bookText, anchor.text + anchor.after, 0, old))
            return place;
    if (anchor.text.size() >= 8)
        return Nearest(bookText, anchor.text, 0, old);
    return std::nullopt;
}

} // namespace core
