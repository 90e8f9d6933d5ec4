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

// Whether the line can hold a match: a 第, and after it 章 followed by a space, all on
// character boundaries.
bool MayHoldHeading(const Byte *line, const Byte *end)
{
    const Byte *p = line;
    while (p < end) {
        const int length = GbkCharLength(p, end);
        p += length;
        if (IsChar(p - length, length, Di))
            break;
        if (p == end)
            return false;
    }
    while (p < end) {
        const int length = GbkCharLength(p, end);
        if (IsChar(p, length, Zhang) && p + 2 < end && p[2] == ' ')
            return true;
        p += length;
    }
    return false;
}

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
        if (MayHoldHeading(lineStart, lineEnd)) {
            const QByteArrayView line(reinterpret_cast<const char *>(lineStart), lineEnd - lineStart);
            matcher.Create(pattern, line, false, false, true, true);
            qsizetype position = -1;
            const QByteArray match = matcher.MatchText(1, &position);
            if (!match.isEmpty()) {
                Heading heading;
                heading.start = (lineStart - begin) + position;
                heading.titleEnd = heading.start + match.size();
                if (match.endsWith('\r'))
                    --heading.titleEnd;
                headings.append(heading);
            }
        }
        from = lineEnd + 1;
    }
    return headings;
}

} // namespace core
