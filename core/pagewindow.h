#pragma once

#include <QByteArrayView>

namespace core {

// The part of a long page that is shown at a time: [start, end) in the page's stored bytes.
struct PageWindow
{
    qint64 start = 0;
    qint64 end = 0;
};

// A window of about `bytes` of a page of pageSize bytes holding the offset `at` (a character
// boundary), with about `lead` of it (0 to 1) before `at`. Its ends fall after a line break
// (LF or CR), or at the page's ends; where no line break stands near the end wanted, the
// start is `at` itself and the end the first character boundary past start + bytes. The
// page's end wanted after a line longer than the window, the start is a character boundary
// inside that line, so that its last part shows rather than nothing.
// span holds the page's bytes from spanStart on and must reach from at - lead * bytes - Slack
// to at + bytes + Slack (or the page's ends).
PageWindow PageWindowIn(QByteArrayView span, qint64 spanStart, qint64 pageSize, qint64 at, qsizetype bytes,
                        double lead);

// How far past the wanted ends PageWindowIn looks for a line break.
inline constexpr qsizetype PageWindowSlack = 64 * 1024;

} // namespace core
