#pragma once

#include "chapterrows.h"
#include "markrange.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace reader {

// What the text view shows before any book is opened.
inline constexpr char16_t WelcomeText[] = u"欢迎使用墨页轩";

// What the reading logic needs of the window. Texts shown to the user are GBK bytes; the
// path box holds a path.
class ReaderView
{
public:
    enum class Answer { Yes, No, Cancel };
    enum class Scroll { LineDown, LineUp, PageDown, PageUp };

    virtual ~ReaderView() = default;

    virtual QString PathText() const = 0;
    virtual void SetPathText(const QString &path) = 0;
    // Replaces the whole text of the text view, which then shows its top.
    virtual void SetChapterText(const QByteArray &text) = 0;
    // The text set is the bytes [windowStart, windowEnd) of a page of pageBytes (a long page
    // shown a window at a time), told after each SetChapterText; pageBytes 0: the whole page.
    // A view may show where the window stands in the page.
    virtual void ShowPageSpan(qint64 windowStart, qint64 windowEnd, qint64 pageBytes)
    {
        Q_UNUSED(windowStart);
        Q_UNUSED(windowEnd);
        Q_UNUSED(pageBytes);
    }

    // Scrolls the text view by a line or a page; false, with nothing moved, when it already
    // shows that end of the text.
    virtual bool ScrollText(Scroll step) = 0;
    // Shows the end of the text.
    virtual void ScrollToEnd() = 0;
    // The byte offset, in the shown text, of the line at the top of the text view.
    virtual qsizetype TopLineOffset() const = 0;
    // Scrolls so that the line holding the byte offset is at the top (as far as the text
    // reaches); an offset beyond the text shows its end.
    virtual void ScrollToOffset(qsizetype offset) = 0;
    // Selects the bytes [start, start + length) of the shown text and scrolls them into view.
    virtual void SelectText(qsizetype start, qsizetype length) = 0;
    // Marks the bytes [start, start + length) of the shown text as the sentence read aloud and
    // scrolls them into view when they are not in it; length 0 takes the mark away. The
    // selection stays as it is.
    virtual void ShowSpokenRange(qsizetype start, qsizetype length) = 0;
    // GBK; empty: the window's own caption, as before any book.
    virtual void SetCaption(const QByteArray &caption) = 0;
    // Draws the marks of the page shown, replacing those drawn before (none: clears them).
    // Called after every SetChapterText.
    virtual void ShowMarks(const QList<MarkRange> &marks) = 0;

    // The chapter list: rows numbered from 0, column 0 the chapter number, column 1 its title.
    // Shows the rows of a book opened, in place of any shown before (no filter, no volumes).
    virtual void ShowChapterRows(const ChapterRows &rows) = 0;
    // Gives the rows shown new titles (as many rows, in the same order); the filter, the
    // volumes and the selection stay.
    virtual void ShowChapterTitles(const ChapterRows &rows) = 0;
    // The volumes that group the rows: for each, the first row it holds and its line (GBK).
    // A view without groups may ignore them.
    virtual void SetVolumes(const QList<std::pair<int, QByteArray>> &volumes) { Q_UNUSED(volumes); }
    // Selects and focuses the row and scrolls the list so that it can be seen.
    virtual void SelectRow(int row) = 0;
    // The selected row, -1 when none is.
    virtual int SelectedRow() const = 0;

    // A question captioned "信息：" with Yes, No and Cancel; closing the box answers Cancel.
    virtual Answer AskYesNoCancel(const QByteArray &text) = 0;
    // The same question with a "不再询问" box; dontAskAgain tells whether it was ticked.
    virtual Answer AskYesNoCancelOrRemember(const QByteArray &text, bool &dontAskAgain) = 0;
    // An information box captioned "信息：" with an OK button.
    virtual void ShowMessage(const QByteArray &text) = 0;

    // Called between chapters while a book's cache is written, and with a total of 0 while
    // the book is still read for its headings: the window shows the progress and handles the
    // user's input. Returning false stops the split.
    virtual bool ReportSplitProgress(int done, int total) = 0;
};

} // namespace reader
