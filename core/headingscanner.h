#pragma once

#include <QByteArrayView>
#include <QList>

namespace core {

// One chapter heading in a book's text: the heading runs from byte start to the end of its
// line; its title is [start, titleEnd), the line without its LF and without one CR before it.
struct Heading
{
    qsizetype start = 0;
    qsizetype titleEnd = 0;
};

// A line of a text: its bytes run from its start to end, without the line break; the next line
// starts at next. A line ends at a LF, at a CR LF (end at the CR) or at a CR on its own (the
// line ends of old Mac books); the last line ends with the text.
struct LineSpan
{
    qsizetype end = 0;
    qsizetype next = 0;
};

// The line that starts at from (a line start). Linear in the line's length.
LineSpan LineFrom(QByteArrayView text, qsizetype from);

// Where the line holding byte at starts, looking back no further than floor (a line start at
// or before it). Linear in the distance.
qsizetype LineStartBefore(QByteArrayView text, qsizetype at, qsizetype floor = 0);

// The chapter headings of a GBK text under the heading pattern "第.*章 .*": on every line that
// holds a "第" and, later on the same line, a "章" directly followed by an ASCII space, the
// heading starts at the line's first "第". Characters are walked as the decoder walks them,
// so a byte pair inside another character never counts. The pattern runs, through
// RegexMatcher, only over lines whose bytes can hold a match.
QList<Heading> FindPatternHeadings(QByteArrayView text);

// The heading pattern, in GBK bytes.
QByteArray HeadingPattern();

} // namespace core
