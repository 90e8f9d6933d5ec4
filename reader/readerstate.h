#pragma once

#include "bookdisplayoptions.h"
#include "keptanchor.h"
#include "openedbook.h"
#include "readerview.h"
#include "readingrecord.h"
#include "searchsession.h"
#include "settings.h"

#include "core/booksearch.h"
#include "core/booksplitter.h"
#include "core/cleaningrulesfile.h"
#include "core/inidocument.h"
#include "core/pagewindow.h"
#include "core/reflow.h"
#include "core/scriptconverter.h"

#include <functional>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>
#include <utility>

namespace reader {

// Where the reader is, as the status line tells it: by the line at the top of the view, or
// by the page's end when the view shows it.
struct ReadingProgress
{
    int chapter = 0;   // the chapter shown (0: the front matter or none)
    int chapters = 0;  // the book's chapters
    double chapterPercent = 0;  // of the page's bytes above the top line
    double bookPercent = 0;     // of the book's bytes above the top line
    qint64 pageBytesLeft = 0;   // of the page, from the top line on
    qint64 bookOffset = 0;      // the book's bytes above the top line
};

// What a book is split by when it is opened again: each one given replaces the book's own.
struct SplitChoices
{
    std::optional<QString> rule = std::nullopt;
    std::optional<bool> merge = std::nullopt;
    std::optional<QString> encoding = std::nullopt;
    std::optional<bool> named = std::nullopt;
};

// The reading of one open book, through the view: opening it, showing its pages, moving
// through them, searching it and changing how it is shown, with the place kept. It holds the
// units each role lives in and passes values between them and the view:
// - OpenedBook: the book as split, its pages and their arithmetic;
// - ReadingRecord: the record, the kept place and the recent books in the settings file;
// - BookDisplayOptions: how the book is shown, read once per book;
// - SearchSession: the search running and its hits.
// The page shown and its map to its cache file (core::ShownText) are its own. The window is
// reached only through the view; nothing is read back from it but where the reader scrolled
// and what the reader chose.
class ReaderState
{
public:
    using CloseAnswer = ReadingRecord::CloseAnswer;
    using Reflow = BookDisplayOptions::Reflow;
    using Script = BookDisplayOptions::Script;

    // settings: the settings file every part of the window reads and writes through.
    ReaderState(ReaderView &view, QString dataRoot, Settings &settings);
    // With a settings object of its own for the file (a reader without a window).
    ReaderState(ReaderView &view, QString dataRoot, QString settingsFile);
    ~ReaderState();

    Settings &SettingsFile() { return m_settings; }
    const OpenedBook &Book() const { return m_book; }
    const BookDisplayOptions &Options() const { return m_options; }
    ReadingRecord &Record() { return m_record; }

    // Opens the book at path. A path that names no readable text file is refused with a
    // message naming it, and nothing is created or changed. Leaving another book whose page is
    // shown asks the close question first (Cancel keeps that book open). Splits the book (the
    // window shows the progress), lists its pages, sets the caption "解析完成[name]" and shows
    // the page of the reading record at its line, else the first page. Says when the chapter
    // cache could not be written whole, and when no heading was found. A split that is stopped
    // leaves the book that was open before exactly as it was. Refused while a split runs (the
    // window lets no other input through then; the other operations may run meanwhile and see
    // the book shown before, which stays whole until the split has finished). A book opened
    // again with choices (a rule, an encoding) keeps its place as the same line of its text.
    void OpenBookAt(const QString &path, const SplitChoices &choices = {});
    // Opens the book whose path the reader typed into the path box.
    void OpenBook();

    // Shows chapter n when it exists: its file's text up to a zero byte, the caption
    // name[title] and its row selected; CurrentChapter is then n.
    void ShowChapter(int n);

    // Previous or next page, stopping at the last and the first; from no page shown the
    // next page is the first.
    void NextChapter();
    void PreviousChapter();

    // Scrolls the text; at the end of a page, reading on goes to the top of the next one, and
    // at its top, reading back goes to the end of the one before.
    void ReadOn(ReaderView::Scroll step);

    // The first and the last page.
    void FirstPage();
    void LastPage();

    // Shows the page of the selected row; with none selected no page is shown any more.
    void JumpToRow();

    // Opens the last book read; nothing when there is none. When the reader declined to save
    // the record of the book read last, the book of the record opens unless the reader takes
    // up the offer of the other.
    void ReopenLastBook();

    // Asks whether to save the reading record when a page is shown, unless the reader asked
    // for an answer to be remembered ("不再询问"). True lets the window close. Yes writes the
    // record (chapter, line and last book in one replacement, the kept place with them), or
    // says that it could not and keeps the window open; No leaves the record and marks the
    // kept place as declined; Cancel keeps the window open.
    bool ConfirmClose();

    // The close question's remembered answer.
    CloseAnswer RememberedCloseAnswer() const { return m_record.RememberedCloseAnswer(); }
    void SetRememberedCloseAnswer(CloseAnswer answer) { m_record.SetRememberedCloseAnswer(answer); }

    // Keeps the place read to (chapter and the line at the top) in section "自动位置", so that
    // it outlasts an ending without the close question (a signal, a logout, a crash). Writes
    // only when the place moved since it was last kept; nothing without a page shown or while
    // a split runs. False when the settings file could not be written: the next call tries
    // again.
    bool KeepPlace();

    // The books opened last, newest first, at most ReadingRecord::RecentBookLimit.
    QList<RecentBook> RecentBooks() const { return m_record.RecentBooks(); }
    // Opens a recent book; one whose file is gone is named, with the offer to drop it.
    void OpenRecentBook(const QString &path);
    void ForgetRecentBook(const QString &path) { m_record.ForgetRecent(path); }

    // Search of the open book, page by page on a thread of its own, so that the window stays
    // responsive and shows hits as they come; the pages are searched as they are shown now.
    // Starting a search drops the one before. False, with the engine's reason in error, for a
    // query that cannot be run; false without one when no book is open or its text cannot be
    // read.
    bool StartSearch(const core::SearchQuery &query, QString *error = nullptr);
    // Waits up to the given time for hits; the hits found meanwhile, page by page.
    QList<core::PageHits> ContinueSearch(int milliseconds) { return m_search.Continue(milliseconds); }
    bool SearchRunning() const { return m_search.Running(); }
    // Ok, or why the search ended before the book's end (TooComplex: its count is unknown).
    core::RegexOutcome SearchOutcome() const { return m_search.Outcome(); }
    bool SearchCapped() const { return m_search.Capped(); }
    // Ends the search at once (its thread ends on its own) and lets the book's text go.
    void StopSearch() { m_search.Stop(); }
    // Every hit found so far, in book order.
    const QList<FoundHit> &Hits() const { return m_search.Hits(); }
    // Shows the page of hit k and selects it.
    void ShowHit(int k);
    // The next or previous hit after the one shown last, or after the top of the page shown;
    // across chapters, and round from the last hit to the first.
    void NextHit();
    void PreviousHit();
    int CurrentHit() const { return m_search.Current(); }
    // Hit k with the rest of its line around it, from the text where the view shows it.
    core::HitContext HitContextOf(int k) const;
    // GBK text in the script pages are shown in: converted while 简繁转换 is set, else as it is.
    QByteArray InShownScript(const QByteArray &text) const { return m_options.InShownScript(text); }
    // The page's row title in the list (GBK, as stored).
    QByteArray PageTitle(int page) const { return m_book.PageTitle(page); }

    // Joining hard-wrapped lines at display time, per book: Auto joins them when the book
    // reads as hard-wrapped. The line at the top stays where it is when the setting changes.
    void SetReflow(Reflow reflow);
    Reflow ReflowSetting() const { return m_options.ReflowSetting(); }
    // Whether the book reads as hard-wrapped (what Auto goes by), and whether lines are joined.
    bool LooksHardWrapped() const { return m_book.LooksHardWrapped(); }
    bool ReflowActive() const { return m_options.Joins(m_book.LooksHardWrapped()); }

    // Simplified ⇄ traditional at display time, per book. A search then takes the text as
    // typed in the script shown.
    void SetScript(Script script);
    Script ScriptSetting() const { return m_options.ScriptSetting(); }

    // Leaving out lines that stand in many chapters (site banners and the like), per book.
    // The lines left out of the page shown:
    void SetHideRepeated(bool hide);
    bool HideRepeated() const { return m_options.HideRepeated(); }
    const QList<QByteArray> &HiddenLines() const { return m_shown.hiddenLines; }
    // Page p as the view shows it with the display settings of now (joined lines, script,
    // hidden lines, layout, cleaning, volume lines), with the map of its offsets to its cache
    // file; empty for no page.
    core::ShownText ShownPage(int page);

    // A page longer than LongPageBytes is shown a window of about WindowBytes at a time, cut
    // at line breaks, around the place read: reading on past the window's end (or back past
    // its start) moves it, and any place (a hit, a mark, the place kept) is shown in a window
    // around it. Offsets (the top line, the place kept, hits, marks) stay the page's own.
    static constexpr qsizetype LongPageBytes = 4 << 20;
    static constexpr qsizetype WindowBytes = 1 << 20;
    // Other sizes (small ones in tests).
    void SetPageWindow(qsizetype longPageBytes, qsizetype windowBytes);
    // Page p as ShownPage makes it, or of a long page the window holding the offset at of it
    // with about lead of the window before at, and the window's bytes of the page; nothing
    // shown changes.
    std::pair<core::ShownText, core::PageWindow> ShownPart(int page, qint64 at, double lead);
    // Whether the page shown is shown a window at a time.
    bool PageIsWindowed() const { return m_page >= 0 && (m_window.start > 0 || m_window.end < m_book.PageSize(m_page)); }
    // Of a long page shown a window at a time, the window holding its start, or its end; the
    // view then scrolls to its text's start or end.
    void ToPageStart();
    void ToPageEnd();
    // The last page, a long one in the window holding its end (read once, not its start first).
    void LastPageAtEnd();
    // Shows the page shown at the line holding the byte at of it, on top (a long page's
    // window moved there).
    void ShowLineOf(qint64 at);
    // Where the bytes [storedStart, storedEnd) of the page shown stand in the text shown; a
    // long page's window is moved to hold them first when they lie outside it.
    std::pair<qsizetype, qsizetype> ShownRangeOfStored(qsizetype storedStart, qsizetype storedEnd);
    // The offset of the page's cache file of a byte of the text shown.
    qsizetype StoredOffsetOfShown(qsizetype shownOffset) const { return m_shown.ToStored(shownOffset); }

    // Blank lines between paragraphs (0 to 3) and full-width spaces before a paragraph without
    // an indent (0 to 4), for every book; the page shown is shown again.
    void SetParagraphLayout(int paragraphGap, int indent);
    int ParagraphGap() const { return m_options.ParagraphGap(); }
    int Indent() const { return m_options.Indent(); }

    // Splits the open book again by the heading rule (empty: the default rules), with headings
    // written twice in a row made one chapter or not; the book keeps both from then on. The
    // place is kept as on opening the same book again. A rule the book's index cannot give
    // back whole (over IniDocument::MaxValueBytes in GBK) is refused with
    // RuleTooLongMessage, and a rule that is no valid expression or runs out of work on the
    // book is not applied: the reader is told, and the book, its index and its chapters stay
    // as they are.
    void ApplyHeadingRule(const QString &rule, bool mergeRepeated = false, bool namedHeadings = false);
    // The rule the open book is split by; empty for the default rules.
    const QString &HeadingRule() const { return m_book.Rule(); }
    bool MergesRepeatedHeadings() const { return m_book.MergesRepeatedHeadings(); }
    // Whether 序, 楔子, 尾声, 番外 lines are headings under the book's rule (kept in its index).
    bool TakesNamedHeadings() const { return m_book.TakesNamedHeadings(); }
    // Keeps the cleaning rules (the book's in its cache folder, the others in Configure.ini)
    // and shows the page again with them, at the same line. False when they could not be kept.
    bool SetCleaningRules(const QList<core::CleaningRule> &book, const QList<core::CleaningRule> &everyBook);
    // The replacements the rules made on the page shown.
    const QList<core::CleaningHit> &CleanedOnPage() const { return m_shown.cleaned; }

    // Reads the open book in the encoding named (as core::EncodingNamed takes it) instead of
    // the one judged by its start, or, for an empty name, judged again: the book is split
    // again and keeps the choice in its index. The place is kept as on opening it again.
    void SetBookEncoding(const QString &name);
    // The open book's chosen encoding; empty when it is judged by its start.
    const QString &ChosenEncoding() const { return m_book.ChosenEncoding(); }
    // The encoding the open book's start reads as, whatever was chosen.
    QString DetectedEncoding() const;

    // Told after every page shown (a book opened, a page turned, a display setting changed),
    // so that what is drawn over the page (marks) follows it.
    void SetPageShownHook(std::function<void()> hook) { m_pageShown = std::move(hook); }
    const core::ShownText &Shown() const { return m_shown; }
    // The line at the top of the view as a byte offset in the page's cache file.
    qsizetype TopLine() const;
    // Shows the chapter (0: the front matter) with the bytes [offset, offset + length) of its
    // cache file selected, or, for length 0, the line holding offset at the top.
    void ShowPlace(int chapter, qsizetype offset, qsizetype length);

    bool IsSplitting() const { return m_splitting; }
    const QString &BookPath() const { return m_book.Path(); }
    const QByteArray &BookName() const { return m_book.Name(); }
    const QString &BookDir() const { return m_book.Dir(); }
    const QList<QByteArray> &ChapterTitles() const { return m_book.Titles(); }
    int ChapterCount() const { return m_book.ChapterCount(); }
    // The chapter shown or last asked for; 0 for none and for the front matter.
    int CurrentChapter() const { return m_currentChapter; }
    bool HasFrontMatter() const { return m_book.HasFrontMatter(); }
    // The row of the page shown, -1 when none is.
    int CurrentPage() const { return m_page; }
    int PageCount() const { return m_book.PageCount(); }

    // Where the reader is; atTextEnd when the view shows the end of its text (the page's end
    // unless a long page's window ends before it). All 0 without a page.
    ReadingProgress Progress(bool atTextEnd = false) const;

    // The chapter numbers the headings give (第N章, 第N回), as the list shows them: the
    // first row that carries the number, -1 when none does; and the smallest and largest.
    int RowOfChapterNumber(qint64 number) const { return m_book.PageOfChapterNumber(number); }
    std::pair<qint64, qint64> ChapterNumberRange() const { return m_book.ChapterNumberRange(); }

    static QByteArray CloseQuestion(const QByteArray &bookName);
    // Offers the place kept where the reader declined to save the record.
    static QByteArray ContinueQuestion(const QByteArray &bookName, const QByteArray &title);
    static QByteArray RecordFailedMessage();
    static QByteArray RecordLockedMessage();
    static QByteArray CacheFailedMessage(int error);
    static QByteArray NoHeadingsMessage();
    // A book read in the encoding named, some of whose bytes formed no character.
    static QByteArray DamagedTextMessage(const QString &path, const QString &encoding);
    // Told once, when the book is read, like the above: a zero byte ends a book's text.
    static QByteArray CutAtZeroMessage(const QString &path);
    static QByteArray RuleTooLongMessage(qsizetype ruleBytes);
    // Why a heading rule was not used: kept, the book stays as it was; else the default rules
    // split it.
    static QByteArray RuleRefusedMessage(const core::RegexOutcome &outcome, bool kept);

private:
    // Shows page p (a row), a long one in a window around the offset at with about lead of the
    // window before it; nothing when there is no such page. The view is not scrolled.
    void ShowPage(int page, qint64 at = 0, double lead = 0.25);
    // Shows the page at the line holding the offset of its cache file, on top.
    void ShowPageAtLine(int page, qsizetype line);
    // What ShowPage shows.
    core::ShownText ShownAround(int page, qint64 at, double lead);
    // The page shown as ShownPage makes it, from the bytes [base, base + text's size) of it.
    core::ShownText ShownFrom(int page, const QByteArray &text, qint64 base, bool toPageEnd);
    // Shows the page shown again after a display setting changed, at the same line.
    void ReshowKeepingLine();
    // Sets the window's caption, kept to be set again when a book's opening is stopped.
    void SetCaption(const QByteArray &caption);
    // Takes the book a split made: lists its pages and reads its display options.
    void TakeBook(const QString &path, core::SplitResult split);
    // The page and line a book just split opens at: the kept place, else the reading record;
    // a declined kept place that differs from the record is offered first.
    std::pair<int, qsizetype> PlaceOnOpening();
    // The kept place (as the settings file holds it) found again by its text in the book as
    // split now, when the place's anchor belongs to it and the split changed since; nothing
    // when there is no such anchor or its text is gone (then it waits, see m_unfound).
    std::optional<std::pair<int, qsizetype>> PlaceByAnchor(const KeptAnchor::Place &kept);
    // The reading record as a place in the book as split now, and whether an anchor of its
    // own holds it (else the kept place's anchor may, from before the record had one).
    struct FollowedRecord
    {
        std::optional<BookPlace> place;
        bool anchored = false;
    };
    // The reading record found again by its text in the book as split now, when the record's
    // anchor belongs to it and the split changed since; the settings file and the anchor are
    // moved with it. The record as it stands otherwise.
    FollowedRecord FollowRecord(const QByteArray &key, const std::optional<BookPlace> &record);
    // The page and line where the anchor's text stands in the split's pages; nothing when it
    // is gone or the book is too large to look.
    std::optional<std::pair<int, qsizetype>> FindInPages(const core::TextAnchor &anchor);
    // Writes the anchor of the place just kept, made from the page shown.
    void KeepAnchor(const BookPlace &place);
    // The anchor of a place on the page shown; nothing when it cannot be made.
    std::optional<KeptAnchor> AnchorOf(const BookPlace &place) const;
    // The place's offset in the text of the split's pages.
    qint64 PagesOffsetOf(int page, qsizetype line) const;
    // The place's page, or -1 when the book has no such chapter.
    int PageOfPlace(const BookPlace &place) const;
    // The place shown now.
    BookPlace PlaceNow() const { return {m_currentChapter, TopLine(), false}; }
    // Writes the reading record of the open book; false, with the user told, when it failed.
    bool SaveRecord();
    bool RuleFitsIndex(const QString &rule);
    // The chapter list's rows, their titles in the script pages are shown in.
    ChapterRows ShownChapterRows() const;
    // The top line shown, as an offset the search's hits are given in (negative in the
    // lines of a volume put at the top of the page).
    qsizetype SearchTopLine() const;

    ReaderView &m_view;
    QString m_dataRoot;
    std::unique_ptr<Settings> m_ownSettings;  // when made with a file's name
    Settings &m_settings;
    ReadingRecord m_record;
    // The anchor whose text was not found when the book was opened or split last: it is kept,
    // with the place shown instead, until the reader moves, so that undoing the change (an
    // encoding tried and taken back) finds the place again.
    std::optional<KeptAnchor> m_unfound;
    std::optional<KeptAnchor::Place> m_anchored;  // the place whose anchor was written last
    BookDisplayOptions m_options;
    OpenedBook m_book;
    SearchSession m_search;
    bool m_splitting = false;
    // The caption set last by the reading, before a book's opening put its own; empty: the
    // window's own.
    QByteArray m_caption;

    int m_currentChapter = 0;
    int m_page = -1;
    qsizetype m_longPageBytes = LongPageBytes;
    qsizetype m_windowBytes = WindowBytes;
    core::PageWindow m_window;  // the part of the page shown: all of it unless it is long
    core::ShownText m_shown;  // the page shown, and how its offsets map to its cache file
    std::function<void()> m_pageShown;
};

} // namespace reader
