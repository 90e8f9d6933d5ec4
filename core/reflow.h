#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace core {

// A text as shown after hard-wrapped lines were joined, with the way back: joining only takes
// bytes out (the blanks at the end of a joined line and its line break), so an offset in the
// text as stored and one in the text as shown map onto each other.
struct ShownText
{
    QByteArray text;
    // The ranges taken out of the stored text, in order: [start, start + length).
    QList<std::pair<qsizetype, qsizetype>> removed;

    // The offset in the shown text of a byte of the stored text (a removed byte maps to where
    // its range was).
    qsizetype FromStored(qsizetype offset) const;
    // The offset in the stored text of a byte of the shown text.
    qsizetype ToStored(qsizetype offset) const;
};

// The text unchanged.
ShownText Unchanged(const QByteArray &text);

// Joins hard-wrapped lines (GBK text): a line that runs on (ends mid-sentence, not in
// 。！？!?…”’」』 or a closing bracket, or is as wide as most lines of the text, at least 12
// characters) is joined with the next line, unless that one starts a new paragraph (is blank,
// or starts with a blank or a full-width space). The blanks at the end of the
// joined line and its line break go; no other byte is touched.
ShownText JoinHardWrappedLines(const QByteArray &text);

// Whether the text reads as hard-wrapped: most of its lines are of nearly the same width (at
// least 12 characters), and few of those end a sentence.
bool LooksHardWrapped(QByteArrayView text);

} // namespace core
