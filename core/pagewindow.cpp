#include "pagewindow.h"

#include "codepage.h"

#include <QtGlobal>

namespace core {

namespace {

// The offset just after the first line break in span[from, to), or -1.
qint64 AfterLineBreak(QByteArrayView span, qint64 from, qint64 to)
{
    for (qint64 k = qMax<qint64>(0, from); k < qMin<qint64>(span.size(), to); ++k) {
        if (span[k] == '\n' || span[k] == '\r') {
            // A CR LF pair is one break.
            if (span[k] == '\r' && k + 1 < span.size() && span[k + 1] == '\n')
                ++k;
            return k + 1;
        }
    }
    return -1;
}

bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// A character boundary in [least, at], at the boundary at, as early as the bytes tell. A byte
// that no double-byte character starts with ends a character, wherever it stands (a digit may
// stand inside a four-byte one, so it tells nothing). Where every byte from least to at could
// start one, all of them are pairs, so an even count back from at is a boundary.
qint64 BoundaryFrom(QByteArrayView span, qint64 spanStart, qint64 least, qint64 at)
{
    least = qMax(least, spanStart);
    bool digits = false;
    for (qint64 k = least; k < at; ++k) {
        const auto c = static_cast<unsigned char>(span[k - spanStart]);
        if (c >= 0x81 && c <= 0xFE)
            continue;
        if (c >= '0' && c <= '9') {
            digits = true;
            continue;
        }
        return k + 1;
    }
    return digits ? at : at - (at - least) / 2 * 2;
}

} // namespace

PageWindow PageWindowIn(QByteArrayView span, qint64 spanStart, qint64 pageSize, qint64 at, qsizetype bytes,
                        double lead)
{
    at = qBound<qint64>(0, at, pageSize);
    PageWindow window;
    const qint64 wantedStart = at - qint64(double(bytes) * qBound(0.0, lead, 1.0));
    if (wantedStart <= 0) {
        window.start = 0;
    } else {
        const qint64 found = AfterLineBreak(span, wantedStart - spanStart, at - spanStart);
        window.start = found < 0 ? at : spanStart + found;
        // The page's end wanted, and no line starts before it but at the end itself: the
        // window would hold nothing but line breaks, a blank screen. It starts inside the
        // last line instead, at a character boundary.
        if (at >= pageSize) {
            qint64 textEnd = at;
            while (textEnd > window.start && IsLineBreak(span[textEnd - 1 - spanStart]))
                --textEnd;
            if (textEnd == window.start) {
                while (textEnd > qMax(wantedStart, spanStart) && IsLineBreak(span[textEnd - 1 - spanStart]))
                    --textEnd;
                window.start = BoundaryFrom(span, spanStart, wantedStart, textEnd);
            }
        }
    }
    const qint64 wantedEnd = window.start + bytes;
    if (wantedEnd >= pageSize) {
        window.end = pageSize;
        return window;
    }
    const qint64 found = AfterLineBreak(span, wantedEnd - spanStart, wantedEnd - spanStart + PageWindowSlack);
    if (found >= 0) {
        window.end = spanStart + found;
        return window;
    }
    // One line longer than the window: cut it at a character boundary, walked from the start.
    const auto *begin = reinterpret_cast<const unsigned char *>(span.data());
    const auto *end = begin + span.size();
    const unsigned char *p = begin + (window.start - spanStart);
    while (p < end && spanStart + (p - begin) < wantedEnd)
        p += GbkCharLength(p, end);
    window.end = qMin<qint64>(pageSize, spanStart + (p - begin));
    return window;
}

} // namespace core
