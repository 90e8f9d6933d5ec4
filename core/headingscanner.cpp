#include "headingscanner.h"

#include "codepage.h"
#include "regexmatcher.h"

#include <cstring>

namespace core {
namespace {

using Byte = unsigned char;

// GBK bytes of 第 and 章.
constexpr Byte Di[2] = {0xB5, 0xDA};
constexpr Byte Zhang[2] = {0xD5, 0xC2};

bool IsChar(const Byte *p, int length, const Byte (&c)[2])
{
    return length == 2 && p[0] == c[0] && p[1] == c[1];
}

// Where the line's match would start: its first 第, when 章 followed by a space comes
// after it, all on character boundaries; nullptr when the line holds no match. *plain tells
// whether every character up to there is a double-byte pair or ASCII other than a zero byte
// (where the engine's text ends): the decoder turns each into one character of its own, so
// that the walk is the engine's answer.
const Byte *MatchStart(const Byte *line, const Byte *end, bool *plain)
{
    const Byte *di = nullptr;
    *plain = true;
    for (const Byte *p = line; p < end;) {
        const int length = GbkCharLength(p, end);
        *plain = *plain && (length == 2 || (*p < 0x80 && *p != 0));
        if (!di && IsChar(p, length, Di))
            di = p;
        else if (di && IsChar(p, length, Zhang) && p + 2 < end && p[2] == ' ')
            return di;
        p += length;
    }
    return nullptr;
}

// Lines longer than this are judged by the character walk alone: the engine's greedy
// backtracking over a line of megabytes would cost far more and tell nothing new.
constexpr qsizetype MaxEngineLine = 64 * 1024;

} // namespace

LineSpan LineFrom(QByteArrayView text, qsizetype from)
{
    const char *data = text.data();
    const qsizetype size = text.size();
    // LF and CR are looked for in windows that grow from the line's start: a search for either
    // alone would run to the text's end on every line of a book that has only the other.
    qsizetype window = 256;
    for (qsizetype p = from; p < size; p += window, window *= 2) {
        const qsizetype length = qMin(window, size - p);
        const auto *lf = static_cast<const char *>(std::memchr(data + p, '\n', size_t(length)));
        const qsizetype limit = lf ? lf - data : p + length;
        // A CR can only end the line before its LF, so the search for one stops there.
        if (const auto *cr = static_cast<const char *>(std::memchr(data + p, '\r', size_t(limit - p)))) {
            const qsizetype crAt = cr - data;
            return {crAt, crAt + 1 < size && data[crAt + 1] == '\n' ? crAt + 2 : crAt + 1};
        }
        if (lf)
            return {limit, limit + 1};
    }
    return {size, size};
}

qsizetype LineStartBefore(QByteArrayView text, qsizetype at, qsizetype floor)
{
    const char *data = text.data();
    const auto *lf = static_cast<const char *>(memrchr(data + floor, '\n', size_t(at - floor)));
    const qsizetype afterLf = lf ? lf - data + 1 : floor;
    const auto *cr = static_cast<const char *>(memrchr(data + afterLf, '\r', size_t(at - afterLf)));
    return cr ? cr - data + 1 : afterLf;
}

QByteArray HeadingPattern()
{
    return Gbk(u"第.*章 .*");
}

QList<Heading> FindPatternHeadings(QByteArrayView text)
{
    QList<Heading> headings;
    const auto *begin = reinterpret_cast<const Byte *>(text.data());
    const auto *end = begin + text.size();
    const QByteArray pattern = HeadingPattern();
    RegexMatcher matcher;
    // Every match holds "章 ". Spaces are rare in Chinese text and memchr finds them at memory
    // speed, so the search looks for a space with 章 in front of it.
    const Byte *from = begin;
    while (from < end) {
        const Byte *space = static_cast<const Byte *>(std::memchr(from, ' ', size_t(end - from)));
        while (space && (space - from < 2 || space[-2] != Zhang[0] || space[-1] != Zhang[1]))
            space = static_cast<const Byte *>(std::memchr(space + 1, ' ', size_t(end - space - 1)));
        const void *hit = space ? space - 2 : nullptr;
        if (!hit)
            break;
        const auto *h = static_cast<const Byte *>(hit);
        const Byte *lineStart = begin + LineStartBefore(text, h - begin, from - begin);
        const LineSpan span = LineFrom(text, h - begin);
        const Byte *lineEnd = begin + span.end;
        bool plain = true;
        const Byte *start = MatchStart(lineStart, lineEnd, &plain);
        // The engine is asked only about a line the walk may read otherwise than the decoder
        // (a byte that starts no pair, a four-byte sequence): on a plain line its answer is
        // the walk's, and asking it cost more than the rest of the search for a book of
        // many short chapters.
        if (start && !plain && lineEnd - lineStart <= MaxEngineLine) {
            const QByteArrayView line(reinterpret_cast<const char *>(lineStart), lineEnd - lineStart);
            // The first match alone, of a pattern with no quote to escape.
            matcher.Create(pattern, line, false, false, false, false);
            qsizetype position = -1;
            start = matcher.MatchText(1, &position).isEmpty() ? nullptr : lineStart + position;
        }
        if (start) {
            Heading heading;
            heading.start = start - begin;
            heading.titleEnd = lineEnd - begin;
            headings.append(heading);
        }
        from = begin + span.next;
    }
    return headings;
}

} // namespace core
