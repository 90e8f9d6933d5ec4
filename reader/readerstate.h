#pragma once

#include "readerview.h"
#include "searchworker.h"
#include "settings.h"

#include "core/booksearch.h"
#include "core/booksplitter.h"
#include "core/cleaningrulesfile.h"
#include "core/inidocument.h"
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

// A hit found by a search of the open book.
struct FoundHit
{
    int page = 0;
    core::TextHit hit;
};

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

// A book in the list of recent books.
struct RecentBook
{
    QString path;
    QByteArray label;  // GBK: the book's name and, when one was recorded, its chapter's title
    bool exists = false;
};

// The one open book and the operations that move through it, with the reading record kept in
// section "阅读记录" of the settings file: "上次阅读" holds the last book's path, and each
// book's name holds the chapter reached in it. The line at the top of the view is kept per
// book in section "阅读位置" (a byte offset in the chapter), and the last books opened in
// section "最近阅读". The window is reached only through the view.
//
// A book's pages are its front matter (the text before its first heading), when it has one,
// then its chapters; the list has one row per page, the front matter's row first with an
// empty number and the title "卷首". Chapters keep their numbers 1..n. A front matter that
// holds nothing but the lines of the volumes chapter 1 opens (and blanks) is no page: those
// lines are shown at the top of chapter 1, and its file stays in the cache as it is.
// What a book is split by when it is opened again: each one given replaces the book's own.
struct SplitChoices
{
    std::optional<QString> rule = std::nullopt;
    std::optional<bool> merge = std::nullopt;
    std::optional<QString> encoding = std::nullopt;
    std::optional<bool> named = std::nullopt;
};

class ReaderState
{
public:
    static constexpr int RecentBookLimit = 10;

    // settings: the settings file every part of the window reads and writes through.
    ReaderState(ReaderView &view, QString dataRoot, Settings &settings);
    // With a settings object of its own for the file (a reader without a window).
    ReaderState(ReaderView &view, QString dataRoot, QString settingsFile);

    Settings &SettingsFile() { return m_settings; }
    ~ReaderState();

    // Opens the book named in the path box (OpenBookAt the path typed there). A path that names no readable text file is
    // refused with a message naming it, and nothing is created or changed. Leaving another
    // book whose page is shown asks the close question first (Cancel keeps that book open).
    // Splits the book (the window shows the progress), lists its pages, sets the caption
    // "解析完成[name]" and shows the page of the reading record at its line, else the first
    // page. Says when the chapter cache could not be written whole, and when no heading was
    // found. A split that is stopped leaves the book that was open before exactly as it was.
    // Refused while a split runs (the window lets no other input through then; the other
    // operations may run meanwhile and see the book shown before, which stays whole until the
    // split has finished). A book opened again with choices (a rule, an encoding) keeps its
    // place as the same line of its text.
    void OpenBook();
    void OpenBookAt(const QString &path, const SplitChoices &choices = {});

    // Shows chapter n when it exists: its file's text up to a zero byte, the caption
    // name[title] and its row selected. Does not change CurrentChapter (ShowPage does).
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

    // Puts the last book's path into the path box and opens it; nothing when there is none.
    void ReopenLastBook();

    // Asks whether to save the reading record when a page is shown, unless the reader asked
    // for an answer to be remembered ("不再询问"). True lets the window close. Yes writes the
    // record (chapter, line and last book in one replacement, the kept place with them), or
    // says that it could not and keeps the window open; No leaves the record and marks the
    // kept place as declined; Cancel keeps the window open.
    bool ConfirmClose();

    // The close question's remembered answer.
    enum class CloseAnswer { Ask, Save, Leave };
    CloseAnswer RememberedCloseAnswer() const;
    void SetRememberedCloseAnswer(CloseAnswer answer);

    // Keeps the place read to (chapter and the line at the top) in section "自动位置", so that
    // it outlasts an ending without the close question (a signal, a logout, a crash). Writes
    // only when the place moved since it was last kept; nothing without a page shown or while
    // a split runs. False when the settings file could not be written: the next call tries
    // again.
    bool KeepPlace();

    // The books opened last, newest first, at most RecentBookLimit.
    QList<RecentBook> RecentBooks() const;
    // Opens a recent book; one whose file is gone is named, with the offer to drop it.
    void OpenRecentBook(const QString &path);
    void ForgetRecentBook(const QString &path);

    // Search of the open book, page by page on a thread of its own (SearchWorker), so that
    // the window stays responsive and shows hits as they come. Starting a search drops the one
    // before. False, with the engine's reason in error, for a query that cannot be run; false
    // without one when no book is open or its text cannot be read.
    bool StartSearch(const core::SearchQuery &query, QString *error = nullptr);
    // Waits up to the given time for hits; the hits found meanwhile, page by page.
    QList<core::PageHits> ContinueSearch(int milliseconds);
    bool SearchRunning() const { return m_search && !m_search->Finished(); }
    // Ok, or why the search ended before the book's end (TooComplex: its count is unknown).
    core::RegexOutcome SearchOutcome() const { return m_search ? m_search->Outcome() : core::RegexOutcome(); }
    // Ends the search at once (its thread ends on its own) and lets the book's text go.
    void StopSearch();
    // Every hit found so far, in book order.
    const QList<FoundHit> &Hits() const { return m_hits; }
    // Shows the page of hit k and selects it.
    void ShowHit(int k);
    // The next or previous hit after the one shown last, or after the top of the page shown;
    // across chapters, and round from the last hit to the first.
    void NextHit();
    void PreviousHit();
    int CurrentHit() const { return m_currentHit; }
    // The text of a page as it is searched (its cache file's bytes), and its row's title.
    QByteArray PageText(int page) const;
    QByteArray PageTitle(int page) const;
    // Hit k with the rest of its line around it, from the text where the view shows it.
    core::HitContext HitContextOf(int k) const;
    // GBK text in the script pages are shown in: converted while 简繁转换 is set, else as it is.
    QByteArray InShownScript(const QByteArray &text) const;

    // Joining hard-wrapped lines at display time, per book: Auto joins them when the book
    // reads as hard-wrapped. Kept in section "断行合并" ("开" or "关"; none for Auto). The line
    // at the top stays where it is when the setting changes.
    enum class Reflow { Auto, On, Off };
    void SetReflow(Reflow reflow);
    Reflow ReflowSetting() const { return m_reflow; }
    // Whether the book reads as hard-wrapped (what Auto goes by), and whether lines are joined.
    bool LooksHardWrapped() const { return m_looksHardWrapped; }
    bool ReflowActive() const { return m_reflow == Reflow::On || (m_reflow == Reflow::Auto && m_looksHardWrapped); }

    // Simplified ⇄ traditional at display time, per book (section "简繁转换": "s2t" or "t2s";
    // none for no conversion). A search then takes the text as typed in the script shown.
    enum class Script { AsStored, ToTraditional, ToSimplified };
    void SetScript(Script script);
    Script ScriptSetting() const { return m_script; }

    // Leaving out lines that stand in many chapters (site banners and the like), per book
    // (section "隐藏重复行": "开"; none for showing them). The lines left out of the page shown:
    void SetHideRepeated(bool hide);
    bool HideRepeated() const { return m_hideRepeated; }
    const QList<QByteArray> &HiddenLines() const { return m_shown.hiddenLines; }
    // Page p as the view shows it with the display settings of now (joined lines, script,
    // hidden lines, layout), with the map of its offsets to its cache file; empty for no page.
    core::ShownText ShownPage(int page);

    // Blank lines between paragraphs (0 to 3) and full-width spaces before a paragraph without
    // an indent (0 to 4), for every book (section "版式"); the page shown is shown again.
    void SetParagraphLayout(int paragraphGap, int indent);
    int ParagraphGap() const { return m_paragraphGap; }
    int Indent() const { return m_indent; }

    // Splits the open book again by the heading rule (empty: the default rules), with headings
    // written twice in a row made one chapter or not; the book keeps both from then on. The
    // place is kept as on opening the same book again. A rule the book's index cannot give
    // back whole (over IniDocument::MaxValueBytes in GBK) is refused with
    // RuleTooLongMessage, and a rule that is no valid expression or runs out of work on the
    // book is not applied: the reader is told, and the book, its index and its chapters stay
    // as they are.
    void ApplyHeadingRule(const QString &rule, bool mergeRepeated = false, bool namedHeadings = false);
    // The rule the open book is split by; empty for the default rules.
    const QString &HeadingRule() const { return m_rule; }
    bool MergesRepeatedHeadings() const { return m_mergeRepeated; }
    // The cleaning rules applied to what is shown: the book's own, then those for every book.
    const QList<core::CleaningRule> &BookCleaningRules() const { return m_bookCleaning; }
    const QList<core::CleaningRule> &EveryBookCleaningRules() const { return m_everyBookCleaning; }
    // Keeps the rules (the book's in its cache folder, the others in Configure.ini) and shows
    // the page again with them, at the same line. False when they could not be kept.
    bool SetCleaningRules(const QList<core::CleaningRule> &book, const QList<core::CleaningRule> &everyBook);
    // The replacements the rules made on the page shown.
    const QList<core::CleaningHit> &CleanedOnPage() const { return m_shown.cleaned; }
    // Whether 序, 楔子, 尾声, 番外 lines are headings under the book's rule (kept in its index).
    bool TakesNamedHeadings() const { return m_namedHeadings; }
    // The open book's text, as split (GBK); empty when it cannot be read.
    QByteArray BookText() const;

    // Reads the open book in the encoding named (as core::EncodingNamed takes it) instead of
    // the one judged by its start, or, for an empty name, judged again: the book is split
    // again and keeps the choice in its index. The place is kept as on opening it again.
    void SetBookEncoding(const QString &name);
    // The open book's chosen encoding; empty when it is judged by its start.
    const QString &ChosenEncoding() const { return m_chosenEncoding; }
    // The encoding the open book's start reads as, whatever was chosen.
    QString DetectedEncoding() const;

    // What the marks of the open book need: told after every page shown (a book opened, a page
    // turned, a display setting changed), so that what is drawn over the page follows it; the
    // cache the last split left; the page shown with its way back to its cache file.
    void SetPageShownHook(std::function<void()> hook) { m_pageShown = std::move(hook); }
    const QStringList &ChapterFiles() const { return m_chapterFiles; }
    const QString &FrontMatterFile() const { return m_frontMatterFile; }
    const QList<qint64> &ChapterSizes() const { return m_chapterSizes; }
    // Names the book's bytes and how they were split; empty when the cache is not complete.
    const QByteArray &Fingerprint() const { return m_fingerprint; }
    const core::ShownText &Shown() const { return m_shown; }
    // The line at the top of the view as a byte offset in the page's cache file.
    qsizetype TopLine() const { return StoredTopLine(); }
    // Shows the chapter (0: the front matter) with the bytes [offset, offset + length) of its
    // cache file selected, or, for length 0, the line holding offset at the top.
    void ShowPlace(int chapter, qsizetype offset, qsizetype length);

    bool IsSplitting() const { return m_splitting; }
    const QString &BookPath() const { return m_bookPath; }
    const QByteArray &BookName() const { return m_bookName; }
    const QString &BookDir() const { return m_bookDir; }
    const QList<QByteArray> &ChapterTitles() const { return m_titles; }
    int ChapterCount() const { return m_chapterCount; }
    // The chapter shown or last asked for; 0 for none and for the front matter.
    int CurrentChapter() const { return m_currentChapter; }
    // Whether the front matter is a page of its own.
    bool HasFrontMatter() const { return !m_frontMatterFile.isEmpty() && m_frontMatterSkipped == 0; }
    // The row of the page shown, -1 when none is.
    int CurrentPage() const { return m_page; }
    int PageCount() const { return m_chapterCount + (HasFrontMatter() ? 1 : 0); }
    // Where the pages shown lie in the book's text; no pages while the sizes of the chapters
    // are not all known (a split that has not ended).
    core::PageLayout Layout() const
    {
        return m_chapterSizes.size() == m_chapterCount ? core::PageLayout{HasFrontMatter(), m_chapterSizes}
                                                       : core::PageLayout();
    }

    // Where the reader is; atPageEnd when the view shows the page's end. All 0 without a page.
    ReadingProgress Progress(bool atPageEnd = false) const;

    // The chapter numbers the headings give (第N章, 第N回), as the list shows them: the
    // first row that carries the number, -1 when none does; and the smallest and largest
    // number. Where no heading carries a number, the numbers are the chapters' own.
    int RowOfChapterNumber(qint64 number) const;
    std::pair<qint64, qint64> ChapterNumberRange() const;

    // The key of a book in the reading record: escaped where the name could change the file
    // or stand for the record's own "上次阅读".
    static QByteArray RecordKey(const QByteArray &bookName);

    static QByteArray CloseQuestion(const QByteArray &bookName);
    // Offers the place kept where the reader declined to save the record.
    static QByteArray ContinueQuestion(const QByteArray &bookName, const QByteArray &title);
    static QByteArray RecordFailedMessage();
    static QByteArray RecordLockedMessage();
    static QByteArray CacheFailedMessage(int error);
    static QByteArray NoHeadingsMessage();
    // A book read in the encoding named, some of whose bytes formed no character.
    static QByteArray DamagedTextMessage(const QString &path, const QString &encoding);
    static QByteArray RuleTooLongMessage(qsizetype ruleBytes);
    // Why a heading rule was not used: kept, the book stays as it was; else the default rules
    // split it.
    static QByteArray RuleRefusedMessage(const core::RegexOutcome &outcome, bool kept);
    static QByteArray FrontMatterTitle();

private:
    // Stops the running search, keeping the pages laid out for the next one.
    void RetireSearch();
    // What a search goes by to find what the view shows: the display settings of now.
    core::ShownForm SearchShownForm();
    // Per page, the titles of the volumes it opens, for the search.
    SearchWorker::Openings VolumeOpenings() const;
    // The top line shown, as an offset the search's hits are given in (negative in the
    // lines of a volume put at the top of the page).
    qsizetype SearchTopLine() const;
    // Reads a page's cache file, on any thread. A file whose size is not the one the split
    // recorded (cut, grown or removed since the book opened) gives the page from the book's
    // own bytes instead, as showing it would after making the cache whole; the book is then
    // laid out once and kept by the reader.
    SearchWorker::PageReader CachePageReader() const;
    mutable std::pair<int, QByteArray> m_textPage{-1, {}};  // the page the panel read last
    struct Place
    {
        int chapter = 0;
        qsizetype line = 0;
        bool declined = false;
    };
    // The kept place of the book with that record key; none when missing or broken.
    std::optional<Place> KeptPlaceOf(const QByteArray &key) const;
    static QByteArray KeptPlaceText(const Place &place);
    bool WriteKeptPlace(const Place &place);
    // The page and line a book just split opens at: the kept place, else the reading record;
    // a declined kept place that differs from the record is offered first.
    std::pair<int, qsizetype> PlaceOnOpening();
    // The place's page, or -1 when the book has no such chapter.
    int PageOfPlace(const Place &place) const;
    // The chapter title of a book that is not open, from its index; empty when unknown.
    QByteArray StoredTitle(const QString &bookPath, int chapter) const;
    // Shows page p (a row) at its top; nothing when there is no such page.
    void ShowPage(int page);
    // Writes the reading record of the open book; false, with the user told, when it failed.
    bool SaveRecord();
    // Asks the close question for the book being left; false when the user cancelled or the
    // record could not be written.
    bool LeaveBook();
    void RememberRecent(const QString &path);
    // Changes the list of recent books as the settings file holds it at the moment of the
    // write, under its lock, so a copy that opens a book meanwhile keeps its entry.
    void ChangeRecent(const std::function<void(QStringList &paths)> &edit);
    QStringList RecentPaths() const;
    bool RuleFitsIndex(const QString &rule);
    static QStringList RecentPathsIn(const core::IniDocument &settings);
    int PageOfChapter(int chapter) const;
    QString PageFile(int page) const;
    // The page's text as split: from its cache file, or from the book itself when the cache
    // could not be written at the last split (its files may hold an older text of the book).
    void MendCache();
    QByteArray StoredPageText(int page);
    // Where the lines of the volume the next page opens begin at the end of the page's text
    // (blanks after them included); the text's size when none stands there.
    qsizetype VolumeTailStart(int page, const QByteArray &text) const;
    // The lines of the volumes the page's chapter opens, each with the text's line end.
    QByteArray VolumeLinesOf(int page, const QByteArray &text);
    // Tells the view which rows the volumes group.
    void ShowVolumes();
    // The size of the front matter when nothing but the lines of the volumes chapter 1 opens
    // and blanks stand in it, else 0.
    qint64 VolumeOnlyFrontMatter();
    // The line at the top of the view as a byte offset in the page's cache file.
    qsizetype StoredTopLine() const;
    void ReadReflowSetting();
    void ReadDisplaySettings();
    void ReadLayoutSettings();
    // Shows the page shown again after a display setting changed, at the same line.
    void ReshowKeepingLine();
    core::DisplayOptions DisplayOptionsNow();
    // The list's titles, in the script pages are shown in.
    void SetTitleCells();
    // The lines left out when repeated lines are hidden: kept with the cache, else found.
    QSet<QByteArray> RepeatedLinesOfBook() const;
    int ChapterOfPage(int page) const;

    ReaderView &m_view;
    QString m_dataRoot;
    std::unique_ptr<Settings> m_ownSettings;  // when made with a file's name
    Settings &m_settings;
    bool m_splitting = false;

    QString m_bookPath;
    QByteArray m_bookName;
    QString m_bookDir;
    QList<QByteArray> m_titles;
    QStringList m_chapterFiles;
    QString m_frontMatterFile;
    // The bytes of a front matter that is no page (volume lines alone); 0 when it is one.
    qint64 m_frontMatterSkipped = 0;
    int m_chapterCount = 0;
    int m_currentChapter = 0;
    int m_page = -1;
    QList<qint64> m_chapterSizes;
    QList<core::VolumeMark> m_volumes;
    QList<core::CleaningRule> m_bookCleaning;
    QList<core::CleaningRule> m_everyBookCleaning;
    QString m_rule;
    QString m_chosenEncoding;
    bool m_mergeRepeated = false;
    bool m_namedHeadings = false;
    Reflow m_reflow = Reflow::Auto;
    bool m_looksHardWrapped = false;
    core::ShownText m_shown;  // the page shown, and how its offsets map to its cache file
    Script m_script = Script::AsStored;
    std::unique_ptr<core::ScriptConverter> m_converter;
    bool m_hideRepeated = false;
    int m_paragraphGap = 0;
    int m_indent = 0;
    std::optional<QSet<QByteArray>> m_repeated;  // found when first needed
    QByteArray m_fingerprint;  // of the open book's cache; empty when it cannot be kept

    core::BookPages m_pages;
    bool m_cacheComplete = true;  // the last split wrote every cache file
    core::BookPages m_bookPages;  // the pages read from the book, when the cache is not complete
    core::SearchQuery m_query;
    std::unique_ptr<SearchWorker> m_search;
    std::vector<std::unique_ptr<SearchWorker>> m_stoppedSearches;  // until their threads end
    QList<FoundHit> m_hits;
    int m_currentHit = -1;

    // The size of a page's cache file, from the split's sizes (the front matter's is read).
    qint64 PageSize(int page) const;
    // A place (page, byte offset of its cache file) as a byte offset in the book's whole text
    // (the pages in order), and back; a text offset past the end is the last page's end.
    qint64 TextOffsetOf(int page, qsizetype line) const;
    std::pair<int, qsizetype> PlaceAtTextOffset(qint64 offset) const;
    // The number each chapter's heading gives it, -1 for none.
    QList<qint64> HeadingNumbers() const;

    mutable std::optional<qint64> m_frontMatterSize;
    mutable QString m_frontMatterSizeOf;

    std::function<void()> m_pageShown;

    QString m_keptPath;  // the place last kept, so an unmoved place is not written again
    Place m_kept;
};

} // namespace reader
