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
