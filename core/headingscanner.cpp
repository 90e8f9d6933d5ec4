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
// after it, all on character boundaries; nullptr when the line holds no match.
const Byte *MatchStart(const Byte *line, const Byte *end)
{
    const Byte *di = nullptr;
    for (const Byte *p = line; p < end;) {
        const int length = GbkCharLength(p, end);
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
        const Byte *lineStart = from;
        if (const void *lf = memrchr(from, '\n', size_t(h - from)))
            lineStart = static_cast<const Byte *>(lf) + 1;
        const void *lf = std::memchr(h, '\n', size_t(end - h));
        const Byte *lineEnd = lf ? static_cast<const Byte *>(lf) : end;
        const Byte *start = MatchStart(lineStart, lineEnd);
        if (start && lineEnd - lineStart <= MaxEngineLine) {
            const QByteArrayView line(reinterpret_cast<const char *>(lineStart), lineEnd - lineStart);
            matcher.Create(pattern, line, false, false, true, true);
            qsizetype position = -1;
            start = matcher.MatchText(1, &position).isEmpty() ? nullptr : lineStart + position;
        }
        if (start) {
            Heading heading;
            heading.start = start - begin;
            heading.titleEnd = (lineEnd > start && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd) - begin;
            headings.append(heading);
        }
        from = lineEnd + 1;
    }
    return headings;
}

} // namespace core
