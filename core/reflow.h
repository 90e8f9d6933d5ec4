#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>

#include <functional>

#include "cleaningrules.h"

namespace core {

class ScriptConverter;

// A page as shown, with the way back to the page as stored: every kept part of a stored line
// stands in the shown text as one piece, so an offset in either maps onto the other (inside a
// converted piece, by character count).
struct ShownText
{
    struct Piece
    {
        qsizetype storedStart = 0;
        qsizetype storedLength = 0;
        qsizetype shownStart = 0;
        qsizetype shownLength = 0;
    };

    QByteArray stored;
    QByteArray text;
    QList<Piece> pieces;
    QList<QByteArray> hiddenLines;  // the stored lines left out, as they stand
    QList<CleaningHit> cleaned;     // the replacements cleaning rules made (CleanShown)
    RegexOutcome cleaning;          // why a cleaning rule could not run (the text then as before)
    qsizetype before = 0;           // the bytes put in front of the text (PutBefore)
    qsizetype storedBase = 0;       // the page's offset of stored's first byte (a window of a long
                                    // page); offsets in and out are the page's

    // The offset in the shown text of a byte of the stored text; a byte left out maps to where
    // the shown text goes on. A negative offset counts back from the start of the stored text
    // into the lines put before it (-before is their first byte).
    qsizetype FromStored(qsizetype offset) const;
    // The offset in the stored text of a byte of the shown text. In a window of a page,
    // offsets of the page before and after it map to its first and its last shown byte.
    qsizetype ToStored(qsizetype offset) const;
};

// What the view does to a page before showing it.
struct DisplayOptions
{
    bool join = false;                         // join hard-wrapped lines
    const QSet<QByteArray> *hidden = nullptr;  // leave out lines whose folded form is here
    const ScriptConverter *converter = nullptr;  // convert the script of every line
    int indent = 0;          // full-width spaces put before a paragraph that has no indent
    int paragraphGap = 0;    // blank lines put between two paragraphs
    bool headingFirst = false;  // the first line is the chapter's heading: never indented
};

// The page as the view shows it.
ShownText ShowText(const QByteArray &text, const DisplayOptions &options);

// Applies cleaning rules to what is shown, one rule after the other: every hit is replaced
// and listed in cleaned; a replacement stands for no stored byte, and the stored bytes of a
// hit map to where its replacement ends. The shown text outside the hits keeps its bytes and
// its way back to the stored text. A rule that cannot run (CleanText) changes nothing; its
// outcome is returned.
RegexOutcome CleanShown(ShownText &shown, const QList<CleaningRule> &rules);

// Puts lines (GBK, each with its line end) in front of what is shown; they stand for no
// stored byte, so offsets in the stored text map past them, and negative ones into them.
void PutBefore(ShownText &shown, const QByteArray &lines);

// The text unchanged.
ShownText Unchanged(const QByteArray &text);

// A line's form for telling repeated lines apart: full-width ASCII forms folded to half-width,
// blanks (and the full-width space) dropped, Latin letters in lower case. GBK in and out.
QByteArray FoldedLine(QByteArrayView line);

// The lines that stand in many of the given pages (in at least 3, and in a quarter of them or
// more), folded; only lines of 4 to 80 characters count. For a big book, a sample of its
// pages tells as much as all of them.
QSet<QByteArray> RepeatedLines(const QList<QByteArray> &pages);

// Joins hard-wrapped lines (GBK text): a line that runs on (ends mid-sentence, not in
// 。！？!?…”’」』 or a closing bracket, or is as wide as most lines of the text, at least 12
// characters) is joined with the next line, unless that one starts a new paragraph (is blank,
// or starts with a blank or a full-width space). A line that is no prose (a separator such as
// "-----", "====", "****", a page number, a site's address) is never joined, nor joined to.
// The blanks at the end of the
// joined line and its line break go; no other byte is touched.
ShownText JoinHardWrappedLines(const QByteArray &text);

// Whether the text reads as hard-wrapped: most of its lines are of nearly the same width (at
// least 12 characters), and few of those end a sentence.
bool LooksHardWrapped(QByteArrayView text);

// How much of a book's start BookLooksHardWrapped looks at; of each page it needs no more.
inline constexpr qsizetype HardWrapSampleBytes = 64 * 1024;

// Whether a book is hard-wrapped, judged by its first 64 KB of text: its pages in order, as
// pageText gives them, until that much is read. The one judgement of "自动" joining.
bool BookLooksHardWrapped(int pageCount, const std::function<QByteArray(int page)> &pageText);

} // namespace core
