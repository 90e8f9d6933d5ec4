#pragma once

#include <QtGlobal>

namespace reader {

enum class MarkKind { Bookmark = 0, Highlight = 1, Note = 2 };

// A mark as the view draws it over the page shown: the bytes [start, start + length) of the
// shown text (a bookmark covers the line it marks). colour indexes the highlight colours;
// hasNote asks for the note's sign at the range's end.
struct MarkRange
{
    qsizetype start = 0;
    qsizetype length = 0;
    MarkKind kind = MarkKind::Bookmark;
    int colour = 0;
    bool hasNote = false;

    friend bool operator==(const MarkRange &, const MarkRange &) = default;
};

} // namespace reader
