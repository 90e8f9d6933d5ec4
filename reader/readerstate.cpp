#include "readerstate.h"

#include "bookproblemmessage.h"
#include "searchsource.h"
#include "settingkeys.h"

#include "core/bookfile.h"
#include "core/bookindex.h"
#include "core/bookreader.h"
#include "core/booktext.h"
#include "core/codepage.h"
#include "core/fileio.h"
#include "core/inifile.h"
#include "core/nativepath.h"
#include "core/paths.h"
#include "core/tableofcontents.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace reader {

using core::Gbk;

namespace {

// How much of a book read for the first time shows while it is split.
constexpr qsizetype PreviewBytes = 64 * 1024;

QByteArray ChangedMessage(const QString &path)
{
    return Gbk(u"这本书在读取时一直在变（可能正在下载或复制）：") + core::NameAsGbk(path)
           + Gbk(u"\n等它写完后再按“解 析”。");
}

} // namespace

ReaderState::ReaderState(ReaderView &view, QString dataRoot, Settings &settings)
    : m_view(view), m_dataRoot(std::move(dataRoot)), m_settings(settings), m_record(m_settings, m_dataRoot),
      m_options(m_settings)
{
}

ReaderState::ReaderState(ReaderView &view, QString dataRoot, QString settingsFile)
    : m_view(view), m_dataRoot(std::move(dataRoot)), m_ownSettings(std::make_unique<Settings>(std::move(settingsFile))),
      m_settings(*m_ownSettings), m_record(m_settings, m_dataRoot), m_options(m_settings)
{
}

ReaderState::~ReaderState() = default;

void ReaderState::OpenBook()
{
    OpenBookAt(m_view.PathText());
}

void ReaderState::OpenBookAt(const QString &path, const SplitChoices &choices)
{
    if (m_splitting || path.isEmpty())
        return;
    if (const core::BookFileProblem problem = core::CheckBookFile(path); problem != core::BookFileProblem::None) {
        m_view.ShowMessage(BookProblemMessage(problem, path));
        return;
    }
    // Opening the same book again keeps the reader's place in it.
    const bool sameBook = path == m_book.Path() && m_page >= 0;
    const int keptPage = m_page;
    const qsizetype keptLine = sameBook ? TopLine() : 0;
    // Split again by another rule, the book's text is the same bytes cut elsewhere: the place
    // is kept as where it stands in the whole text, not as a chapter number.
    const qint64 keptAt = sameBook ? m_book.TextOffsetOf(keptPage, keptLine) : 0;
    const QString keptEncoding = m_book.ChosenEncoding();
    if (!sameBook && !ConfirmClose())
        return;
    // The place is held by its text too, so that a book changed since it was split, or split
    // again in another encoding, shows the same text and not the same offset.
    const KeptAnchor::Place placeBefore{m_currentChapter, qint64(keptLine)};
    if (sameBook) {
        KeepAnchor(PlaceNow());
    } else {
        m_unfound.reset();
        m_anchored.reset();
    }

    m_splitting = true;
    const bool reopening = path == m_book.Path();
    // A book read for the first time shows its start while it is split, so that a very large
    // book reads at once; the split's first page, the same text, takes its place at the end.
    const int leftPage = m_page;
    const qsizetype leftLine = m_page >= 0 ? TopLine() : 0;
    const QString name = core::BookNameOf(path);
    const bool preview = !reopening && !core::FileExists(core::BookIndexFileOf(core::BookDirOf(m_dataRoot, name), name));
    if (preview) {
        // Nothing of the book left may seem to belong to the text shown: its list goes, and
        // the caption names the book being read, as the split's end names it (解析完成[…]).
        m_view.ShowChapterRows({});
        m_view.SetVolumes({});
        m_view.SetCaption(Gbk(u"解析中[") + core::ToGbk(name) + ']');
        m_view.SetChapterText(core::BookStartText(path, PreviewBytes));
        m_view.ShowPageSpan(0, 0, 0);
    }
    const auto unshowPreview = [&] {
        if (!preview)
            return;
        m_view.ShowChapterRows(ShownChapterRows());
        m_view.SetVolumes(m_book.VolumeRows());
        m_view.SetCaption(m_caption);
        if (leftPage < 0) {
            m_view.SetChapterText(Gbk(WelcomeText));
            m_view.ShowPageSpan(0, 0, 0);
            return;
        }
        ShowPageAtLine(leftPage, leftLine);
    };
    core::SplitResult split = core::SplitBook(
        path, m_dataRoot,
        {.progress = [this](int done, int total) { return m_view.ReportSplitProgress(done, total); },
         .reading = [this](qint64, qint64) { return m_view.ReportSplitProgress(0, 0); },
         .rule = choices.rule,
         .mergeRepeated = choices.merge,
         .namedHeadings = choices.named,
         .chosenEncoding = choices.encoding,
         .check = core::CacheCheck::Recorded});
    m_splitting = false;
    if (split.outcome == core::SplitOutcome::Stopped) {
        unshowPreview();
        // The path box names the book open, not the one whose opening was stopped.
        if (!m_book.Path().isEmpty())
            m_view.SetPathText(m_book.Path());
        return;
    }
    if (split.outcome == core::SplitOutcome::Unreadable || split.outcome == core::SplitOutcome::Changed) {
        unshowPreview();
        m_view.ShowMessage(split.outcome == core::SplitOutcome::Changed
                               ? ChangedMessage(path)
                               : BookProblemMessage(core::BookFileProblem::Unreadable, path));
        return;
    }
    const core::SplitOutcome outcome = split.outcome;
    const core::RegexOutcome ruleOutcome = split.ruleOutcome;
    const bool damaged = split.damaged;
    const bool cutAtZero = split.cutAtZero;
    const core::BookEncoding encoding = split.encoding;
    const int writeError = split.writeError;
    TakeBook(path, std::move(split));
    // A place of the split before is no place of this one, even under the same numbers.
    m_anchored.reset();

    int page = 0;
    qsizetype line = 0;
    const std::optional<std::pair<int, qsizetype>> anchored = sameBook ? PlaceByAnchor(placeBefore) : std::nullopt;
    if (anchored) {
        std::tie(page, line) = *anchored;
    } else if (sameBook && m_book.ChosenEncoding() == keptEncoding) {
        std::tie(page, line) = m_book.PlaceAtTextOffset(keptAt);
    } else if (sameBook) {
        page = keptPage;
        line = keptLine;
    } else {
        std::tie(page, line) = PlaceOnOpening();
    }
    // A split of no page at all (a text of blanks cut short by a zero byte) shows page 0.
    ShowPageAtLine(qMax(0, qMin(page, PageCount() - 1)), line);
    if (m_unfound && !m_unfound->standIn && m_page >= 0) {
        m_unfound->standIn = KeptAnchor::Place{m_currentChapter, qint64(TopLine())};
        WriteKeptAnchor(m_book.Dir(), *m_unfound);
    }
    if (!sameBook)
        m_record.RememberRecent(path);
    if (!ruleOutcome.IsOk())
        m_view.ShowMessage(RuleRefusedMessage(ruleOutcome, false));
    // Said once, when the book is read: a book opened again from its cache is not read.
    if (damaged)
        m_view.ShowMessage(DamagedTextMessage(path, core::EncodingName(encoding)));
    if (cutAtZero)
        m_view.ShowMessage(CutAtZeroMessage(path));
    if (outcome == core::SplitOutcome::NotWritten)
        m_view.ShowMessage(CacheFailedMessage(writeError));
    else if (ChapterCount() == 0 && !sameBook)
        m_view.ShowMessage(NoHeadingsMessage());
}

void ReaderState::TakeBook(const QString &path, core::SplitResult split)
{
    m_search.Stop();
    m_book = OpenedBook(path, m_dataRoot, std::move(split));
    m_options.ReadFor(ReadingRecord::RecordKey(m_book.Name()), m_book.Dir());
    m_page = -1;

    m_view.ShowChapterRows(ShownChapterRows());
    m_view.SetVolumes(m_book.VolumeRows());
    SetCaption(Gbk(u"解析完成[") + m_book.Name() + ']');
}

void ReaderState::SetCaption(const QByteArray &caption)
{
    m_caption = caption;
    m_view.SetCaption(caption);
}

void ReaderState::ShowChapter(int n)
{
    if (n < 1 || n > ChapterCount() || n > ChapterTitles().size())
        return;
    ShowPage(m_book.PageOfChapter(n));
}

void ReaderState::ShowPage(int page, qint64 at, double lead)
{
    if (page < 0 || page >= PageCount())
        return;
    m_shown = ShownAround(page, at, lead);
    m_view.SetChapterText(m_shown.text);
    const qint64 size = m_book.PageSize(page);
    if (m_window.start > 0 || m_window.end < size)
        m_view.ShowPageSpan(m_window.start, m_window.end, size);
    else
        m_view.ShowPageSpan(0, 0, 0);
    SetCaption(m_book.Name() + '[' + InShownScript(m_book.PageTitle(page)) + ']');
    m_view.SelectRow(page);
    m_page = page;
    m_currentChapter = m_book.ChapterOfPage(page);
    if (m_pageShown)
        m_pageShown();
}

void ReaderState::ShowPlace(int chapter, qsizetype offset, qsizetype length)
{
    const int page = m_book.PageOfChapter(chapter);
    if (page < 0 || page >= PageCount())
        return;
    ShowPage(page, offset);
    const qsizetype start = m_shown.FromStored(offset);
    if (length > 0)
        m_view.SelectText(start, m_shown.FromStored(offset + length) - start);
    else
        m_view.ScrollToOffset(start);
}

core::ShownText ReaderState::ShownPage(int page)
{
    if (page < 0 || page >= PageCount())
        return {};
    return ShownFrom(page, m_book.StoredPageText(page), 0, true);
}

core::ShownText ReaderState::ShownFrom(int page, const QByteArray &text, qint64 base, bool toPageEnd)
{
    const QSet<QByteArray> *hidden = m_options.HideRepeated() ? &m_book.RepeatedLines() : nullptr;
    core::DisplayOptions options = m_options.Display(ReflowActive(), hidden);
    options.headingFirst = m_book.ChapterOfPage(page) > 0 && base == 0;
    // A volume's line stands at the end of the chapter before it in the cache; it is shown at
    // the top of the chapter it opens.
    const qsizetype kept = toPageEnd ? m_book.VolumeTailStart(page, text) : text.size();
    core::ShownText shown = core::ShowText(kept < text.size() ? text.first(kept) : text, options);
    // Cleaning works on what is shown; a rule that cannot run leaves the page as it is.
    if (const QList<core::CleaningRule> rules = m_options.CleaningRules(); !rules.isEmpty())
        shown.cleaning = core::CleanShown(shown, rules);
    if (base == 0) {
        if (const QByteArray volumes = m_book.VolumeLinesOf(page, text); !volumes.isEmpty())
            core::PutBefore(shown, volumes);
    }
    shown.storedBase = base;
    return shown;
}

core::ShownText ReaderState::ShownAround(int page, qint64 at, double lead)
{
    auto [shown, window] = ShownPart(page, at, lead);
    m_window = window;
    return shown;
}

std::pair<core::ShownText, core::PageWindow> ReaderState::ShownPart(int page, qint64 at, double lead)
{
    if (page < 0 || page >= PageCount())
        return {};
    const qint64 size = m_book.PageSize(page);
    if (size <= m_longPageBytes) {
        core::ShownText shown = ShownPage(page);
        // Reading the page may have mended its cache file, and so its size.
        return {std::move(shown), core::PageWindow{0, m_book.PageSize(page)}};
    }
    // Only the bytes around the place are read: a chapter of any length shows at once.
    const qint64 from = qMax<qint64>(0, at - qint64(double(m_windowBytes) * lead) - core::PageWindowSlack);
    const qint64 to = qMin<qint64>(size, at + m_windowBytes + core::PageWindowSlack);
    const QByteArray span = m_book.StoredPageRange(page, from, to - from);
    const core::PageWindow window =
        core::PageWindowIn(span, from, qMin<qint64>(size, from + span.size()), at, m_windowBytes, lead);
    const QByteArray text = span.mid(window.start - from, window.end - window.start);
    return {ShownFrom(page, text, window.start, window.end == size), window};
}

void ReaderState::ToPageStart()
{
    if (m_page >= 0 && m_window.start > 0)
        ShowPage(m_page, 0, 0.0);
}

void ReaderState::ToPageEnd()
{
    if (m_page >= 0 && m_window.end < m_book.PageSize(m_page))
        ShowPage(m_page, m_book.PageSize(m_page), 1.0);
}

void ReaderState::LastPageAtEnd()
{
    const int last = PageCount() - 1;
    ShowPage(last, m_book.PageSize(last), 1.0);
}

void ReaderState::ShowLineOf(qint64 at)
{
    if (m_page >= 0)
        ShowPageAtLine(m_page, qBound<qint64>(0, at, m_book.PageSize(m_page)));
}

std::pair<qsizetype, qsizetype> ReaderState::ShownRangeOfStored(qsizetype storedStart, qsizetype storedEnd)
{
    if (m_page < 0)
        return {0, 0};
    const bool inWindow = storedStart >= m_window.start && (storedEnd <= m_window.end || m_window.end == m_book.PageSize(m_page));
    if (!inWindow) {
        ShowPage(m_page, storedStart);
        m_view.ScrollToOffset(m_shown.FromStored(storedStart));
    }
    return {m_shown.FromStored(storedStart), m_shown.FromStored(storedEnd)};
}

void ReaderState::SetPageWindow(qsizetype longPageBytes, qsizetype windowBytes)
{
    m_longPageBytes = longPageBytes;
    m_windowBytes = windowBytes;
}

void ReaderState::ShowPageAtLine(int page, qsizetype line)
{
    ShowPage(page, line);
    if (line > 0 && m_page >= 0)
        m_view.ScrollToOffset(m_shown.FromStored(line));
}

void ReaderState::NextChapter()
{
    if (m_page + 1 >= PageCount())
        return;
    ShowPage(m_page + 1);
}

void ReaderState::PreviousChapter()
{
    if (m_page <= 0)
        return;
    ShowPage(m_page - 1);
}

void ReaderState::ReadOn(ReaderView::Scroll step)
{
    if (m_page < 0 || m_view.ScrollText(step))
        return;
    const bool forward = step == ReaderView::Scroll::LineDown || step == ReaderView::Scroll::PageDown;
    // At an edge of a long page's window the window moves, the top line staying where it is.
    if ((forward && m_window.end < m_book.PageSize(m_page)) || (!forward && m_window.start > 0)) {
        const qsizetype top = TopLine();
        ShowPage(m_page, top, forward ? 0.25 : 0.75);
        m_view.ScrollToOffset(m_shown.FromStored(top));
        m_view.ScrollText(step);
        return;
    }
    if (forward && m_page + 1 < PageCount()) {
        ShowPage(m_page + 1);
    } else if (!forward && m_page > 0) {
        ShowPage(m_page - 1, m_book.PageSize(m_page - 1), 1.0);
        m_view.ScrollToEnd();
    }
}

void ReaderState::FirstPage()
{
    ShowPage(0);
}

void ReaderState::LastPage()
{
    ShowPage(PageCount() - 1);
}

void ReaderState::JumpToRow()
{
    const int row = m_view.SelectedRow();
    if (row < 0 || row >= PageCount()) {
        m_currentChapter = 0;
        m_page = -1;
        return;
    }
    ShowPage(row);
}

void ReaderState::ReopenLastBook()
{
    const QByteArray recorded = m_record.RecordedLastBook();
    QByteArray last = m_record.KeptLastBook();
    // The kept place is written with every record and after it whenever the reader moves, so
    // it names the book read last; a settings file from before it was kept has the record only.
    if (last.isEmpty())
        last = recorded;
    if (last != recorded && !recorded.isEmpty()) {
        // The reader declined to save the record of the book read last: the book of the record
        // opens unless the reader takes up the offer of the other.
        const QString path = core::FromGbk(last);
        const QByteArray name = core::NameAsGbk(core::BookNameOf(path));
        const QByteArray key = ReadingRecord::RecordKey(name);
        if (const std::optional<BookPlace> kept = m_record.KeptPlaceOf(key); kept && kept->declined) {
            if (m_view.AskYesNoCancel(ContinueQuestion(name, m_record.StoredTitle(path, kept->chapter)))
                == ReaderView::Answer::Yes) {
                m_record.WriteKeptPlace(path, name, {kept->chapter, kept->line, false});
            } else {
                m_record.DropKeptPlace(key, recorded);
                last = recorded;
            }
        }
    }
    if (last.isEmpty())
        return;
    m_view.SetPathText(core::FromGbk(last));
    OpenBookAt(core::FromGbk(last));
}

bool ReaderState::ConfirmClose()
{
    if (BookName().isEmpty() || m_page < 0)
        return true;
    ReaderView::Answer answer = ReaderView::Answer::Cancel;
    switch (RememberedCloseAnswer()) {
    case CloseAnswer::Save:
        answer = ReaderView::Answer::Yes;
        break;
    case CloseAnswer::Leave:
        answer = ReaderView::Answer::No;
        break;
    case CloseAnswer::Ask: {
        bool dontAskAgain = false;
        answer = m_view.AskYesNoCancelOrRemember(CloseQuestion(BookName()), dontAskAgain);
        if (dontAskAgain && answer != ReaderView::Answer::Cancel)
            SetRememberedCloseAnswer(answer == ReaderView::Answer::Yes ? CloseAnswer::Save : CloseAnswer::Leave);
        break;
    }
    }
    switch (answer) {
    case ReaderView::Answer::No:
        // The record stays as it was; the place is still kept, to be offered at the next
        // opening of the book rather than taken.
        m_record.WriteKeptPlace(BookPath(), BookName(), {m_currentChapter, TopLine(), true});
        KeepAnchor(PlaceNow());
        return true;
    case ReaderView::Answer::Cancel:
        return false;
    case ReaderView::Answer::Yes:
        break;
    }
    return SaveRecord();
}

bool ReaderState::SaveRecord()
{
    core::IniWriteError error = core::IniWriteError::None;
    if (!m_record.SaveRecord(BookPath(), BookName(), PlaceNow(), &error)) {
        m_view.ShowMessage(error == core::IniWriteError::Locked ? RecordLockedMessage() : RecordFailedMessage());
        return false;
    }
    KeepAnchor(PlaceNow());
    // The record's own anchor: the kept place's moves on as the reader reads.
    if (const std::optional<KeptAnchor> anchored = AnchorOf(PlaceNow()))
        WriteKeptAnchor(m_book.Dir(), *anchored, AnchoredPlace::Record);
    return true;
}

bool ReaderState::KeepPlace()
{
    if (m_splitting || BookName().isEmpty() || m_page < 0)
        return true;
    const bool kept = m_record.KeepPlace(BookPath(), BookName(), PlaceNow());
    if (kept)
        KeepAnchor(PlaceNow());
    return kept;
}

void ReaderState::KeepAnchor(const BookPlace &place)
{
    if (m_splitting || m_page < 0 || m_book.Fingerprint().isEmpty())
        return;
    const KeptAnchor::Place now{place.chapter, qint64(place.line)};
    if (m_unfound) {
        // Unmoved since the text was missed: the anchor waits for the change to be undone.
        if (m_unfound->standIn == now)
            return;
        m_unfound.reset();
    }
    if (m_anchored == now)
        return;
    if (const std::optional<KeptAnchor> kept = AnchorOf(place); kept && WriteKeptAnchor(m_book.Dir(), *kept))
        m_anchored = now;
}

std::optional<KeptAnchor> ReaderState::AnchorOf(const BookPlace &place) const
{
    if (m_page < 0 || m_book.Fingerprint().isEmpty())
        return std::nullopt;
    // The line's first bytes with some before them for context, read from the page's file
    // (a page may be far larger than what is shown of it).
    constexpr qint64 AnchorBytes = 32;
    const qint64 line = qint64(place.line);
    const qint64 from = qMax<qint64>(0, line - 2 * core::ContextBytes);
    const QByteArray bytes =
        core::ReadCacheRange(m_book.Dir() + m_book.PageFile(m_page), from, 4 * core::ContextBytes + AnchorBytes);
    const qint64 at = line - from;
    if (at >= bytes.size())
        return std::nullopt;
    KeptAnchor kept;
    kept.place = {place.chapter, line};
    kept.splitPrint = m_book.Fingerprint();
    kept.anchor = core::MakeAnchor(bytes, at, qMin<qint64>(AnchorBytes, bytes.size() - at));
    kept.anchor.offset += PagesOffsetOf(m_page, qsizetype(from));
    return kept;
}

std::optional<std::pair<int, qsizetype>> ReaderState::PlaceByAnchor(const KeptAnchor::Place &kept)
{
    std::optional<KeptAnchor> stored = ReadKeptAnchor(m_book.Dir());
    if (!stored || !stored->Holds(kept) || m_book.Fingerprint().isEmpty() || PageCount() == 0)
        return std::nullopt;
    if (stored->splitPrint == m_book.Fingerprint()) {
        // The split the place was kept in: the place stands as it was kept (the settings file
        // may hold the stand-in of a change taken back since).
        m_unfound.reset();
        const int page = PageOfPlace({stored->place.chapter, qsizetype(stored->place.line), false});
        if (page < 0 || stored->place.line > m_book.PageSize(page))
            return std::nullopt;
        return std::pair<int, qsizetype>{page, qsizetype(stored->place.line)};
    }
    if (std::optional<std::pair<int, qsizetype>> found = FindInPages(stored->anchor)) {
        m_unfound.reset();
        return found;
    }
    stored->standIn.reset();
    m_unfound = std::move(stored);
    return std::nullopt;
}

std::optional<std::pair<int, qsizetype>> ReaderState::FindInPages(const core::TextAnchor &anchor)
{
    // The whole text is read to look for it, as the marks' is; a book larger than this, or
    // of more pages (a file read each), keeps to its chapter and offset.
    constexpr qint64 MaxSearchedBytes = qint64(256) << 20;
    constexpr int MaxSearchedPages = 50'000;
    qint64 total = 0;
    for (int page = 0; page < PageCount(); ++page)
        total += m_book.PageSize(page);
    if (total > MaxSearchedBytes || PageCount() > MaxSearchedPages)
        return std::nullopt;
    QByteArray text;
    text.reserve(total);
    // Where each page's text begins in what was read (a page's text may be shorter than its
    // file, cut at a zero byte).
    QList<qint64> starts;
    starts.reserve(PageCount());
    for (int page = 0; page < PageCount(); ++page) {
        starts.append(text.size());
        text += m_book.StoredPageText(page);
    }
    const std::optional<qint64> found = core::FindAnchor(text, anchor);
    if (!found)
        return std::nullopt;
    const int page = qMax(int(std::upper_bound(starts.cbegin(), starts.cend(), *found) - starts.cbegin()) - 1, 0);
    return std::pair<int, qsizetype>{page, qsizetype(*found - starts.value(page))};
}

qint64 ReaderState::PagesOffsetOf(int page, qsizetype line) const
{
    qint64 at = 0;
    for (int before = 0; before < page && before < PageCount(); ++before)
        at += m_book.PageSize(before);
    return at + line;
}

int ReaderState::PageOfPlace(const BookPlace &place) const
{
    if (place.chapter >= 1 && place.chapter <= ChapterCount())
        return m_book.PageOfChapter(place.chapter);
    // Chapter 0 is the front matter, or the top of a book without it.
    return place.chapter == 0 && PageCount() > 0 ? 0 : -1;
}

std::pair<int, qsizetype> ReaderState::PlaceOnOpening()
{
    const QByteArray key = ReadingRecord::RecordKey(BookName());
    const std::optional<BookPlace> saved = m_record.RecordOf(key);
    const FollowedRecord followed = FollowRecord(key, saved);
    const std::optional<BookPlace> &record = followed.place;
    std::optional<BookPlace> kept = m_record.KeptPlaceOf(key);
    // Where the kept place's text stands now, when the split changed since it was kept. Looked
    // for even when its chapter is no longer in the book (cut short while being downloaded or
    // synced): not found, its anchor waits for the text to come back while the reader starts
    // from the record.
    const std::optional<std::pair<int, qsizetype>> keptFound =
        kept ? PlaceByAnchor({kept->chapter, qint64(kept->line)}) : std::nullopt;
    if (kept && !keptFound && PageOfPlace(*kept) < 0)
        kept.reset();
    if (kept && kept->declined) {
        const int keptPage = keptFound ? keptFound->first : PageOfPlace(*kept);
        const qsizetype keptLine = keptFound ? keptFound->second : kept->line;
        // The same place as the record's, as the settings file holds both or where their
        // texts stand now.
        const bool sameAsRecord = saved && ((saved->chapter == kept->chapter && saved->line == kept->line)
                                            || (PageOfPlace(*record) == keptPage && record->line == keptLine));
        if (sameAsRecord) {
            kept.reset();
        } else {
            const int chapter = m_book.ChapterOfPage(keptPage);
            const QByteArray title = chapter >= 1 ? ChapterTitles().value(chapter - 1) : ReadingRecord::FrontMatterTitle();
            if (m_view.AskYesNoCancel(ContinueQuestion(BookName(), title)) == ReaderView::Answer::Yes) {
                kept->declined = false;
                m_record.WriteKeptPlace(BookPath(), BookName(), *kept);
            } else {
                // Asked once: the reader keeps to the record from now on.
                m_record.DropKeptPlace(key);
                kept.reset();
            }
        }
        // A place left behind is no anchor waiting for its text to come back.
        if (!kept)
            m_unfound.reset();
    }
    if (kept && keptFound)
        return *keptFound;
    BookPlace place = kept ? *kept : record.value_or(BookPlace{});
    // A record saved before it had an anchor of its own was saved with the kept place, whose
    // anchor then held it too; one with its own anchor is where that anchor put it.
    if (!kept && !followed.anchored) {
        if (const std::optional<std::pair<int, qsizetype>> found = PlaceByAnchor({place.chapter, qint64(place.line)}))
            return *found;
    }
    // A place in a front matter that is no page is the top of chapter 1.
    if (place.chapter == 0 && !HasFrontMatter())
        place.line = 0;
    const int page = PageOfPlace(place);
    return page < 0 ? std::pair<int, qsizetype>{0, 0} : std::pair<int, qsizetype>{page, place.line};
}

ReaderState::FollowedRecord ReaderState::FollowRecord(const QByteArray &key, const std::optional<BookPlace> &record)
{
    if (!record || m_book.Fingerprint().isEmpty())
        return {record, false};
    std::optional<KeptAnchor> stored = ReadKeptAnchor(m_book.Dir(), AnchoredPlace::Record);
    if (!stored || !stored->Holds({record->chapter, qint64(record->line)}))
        return {record, false};
    if (stored->splitPrint == m_book.Fingerprint())
        return {record, true};
    const std::optional<std::pair<int, qsizetype>> found = FindInPages(stored->anchor);
    if (!found)
        return {record, true};
    // The record names the chapter its text is in now, in the settings file at once: the
    // recent books' list and the next opening read it there. Not written (the file locked
    // by another copy of the program), it is still this opening's place, and the anchor
    // stays for the next one to try again.
    const BookPlace moved{m_book.ChapterOfPage(found->first), found->second, false};
    if (m_record.MoveRecord(key, moved)) {
        stored->place = {moved.chapter, qint64(moved.line)};
        stored->splitPrint = m_book.Fingerprint();
        stored->anchor.offset = PagesOffsetOf(found->first, found->second);
        WriteKeptAnchor(m_book.Dir(), *stored, AnchoredPlace::Record);
    }
    return {moved, true};
}

void ReaderState::OpenRecentBook(const QString &path)
{
    if (core::CheckBookFile(path) == core::BookFileProblem::Missing) {
        const QByteArray question = BookProblemMessage(core::BookFileProblem::Missing, path)
                                    + Gbk(u"\n要把它从最近阅读的列表中去掉吗？");
        if (m_view.AskYesNoCancel(question) == ReaderView::Answer::Yes)
            ForgetRecentBook(path);
        return;
    }
    m_view.SetPathText(path);
    OpenBookAt(path);
}

void ReaderState::ApplyHeadingRule(const QString &rule, bool mergeRepeated, bool namedHeadings)
{
    if (m_splitting || BookName().isEmpty() || !RuleFitsIndex(rule))
        return;
    // A rule is tried on the book before the book is split again by it, so that one that is
    // no valid expression or runs out of work leaves the book, its index and its chapters as
    // they are.
    if (!rule.isEmpty()) {
        core::RegexOutcome outcome = core::CheckRule(rule);
        if (outcome.IsOk())
            core::FindRuleHeadings(m_book.Text(), rule, &outcome);
        if (!outcome.IsOk()) {
            m_view.ShowMessage(RuleRefusedMessage(outcome, true));
            return;
        }
    }
    m_view.SetPathText(BookPath());
    OpenBookAt(BookPath(), {.rule = rule, .merge = mergeRepeated, .named = namedHeadings});
}

void ReaderState::SetBookEncoding(const QString &name)
{
    if (m_splitting || BookName().isEmpty() || name == ChosenEncoding() || (!name.isEmpty() && !core::EncodingNamed(name)))
        return;
    m_view.SetPathText(BookPath());
    OpenBookAt(BookPath(), {.encoding = name});
}

QString ReaderState::DetectedEncoding() const
{
    core::BookReader reader(BookPath(), core::EncodingHeadBytes);
    const QByteArrayView head = reader.Next();
    return core::EncodingName(core::DetectBookEncoding(head, head.size() < core::EncodingHeadBytes));
}

bool ReaderState::RuleFitsIndex(const QString &rule)
{
    // The index reads its values back cut to a buffer's size; a rule cut short would split
    // the book by another rule at its next open.
    const QByteArray stored = core::ToGbk(rule);
    if (core::IniDocument::ReadsBackWhole(core::IniQuoted(stored)))
        return true;
    m_view.ShowMessage(RuleTooLongMessage(stored.size()));
    return false;
}

bool ReaderState::StartSearch(const core::SearchQuery &query, QString *error)
{
    m_search.Stop();
    if (const QString why = SearchSession::QueryError(query); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    if (BookName().isEmpty() || query.text.isEmpty())
        return false;
    // Read page by page on the search's thread: the book's text is never held whole. The
    // query is typed in the script shown and matched against the pages as shown.
    std::optional<SearchSession::Source> source = SearchSourceOf(m_book, m_options);
    return source && m_search.Start(query, *std::move(source));
}

void ReaderState::ShowHit(int k)
{
    const QList<FoundHit> &hits = Hits();
    if (k < 0 || k >= hits.size())
        return;
    const FoundHit found = hits[k];
    // Hits in the lines put before the page count back from its start (negative offsets).
    const bool shown = found.page == m_page && (found.hit.start >= m_window.start || m_window.start == 0)
                       && (found.hit.start < m_window.end || m_window.end == m_book.PageSize(m_page));
    if (!shown)
        ShowPage(found.page, found.hit.start);
    const qsizetype start = m_shown.FromStored(found.hit.start);
    m_view.SelectText(start, m_shown.FromStored(found.hit.start + found.hit.length) - start);
    m_search.SetCurrent(k);
}

void ReaderState::NextHit()
{
    ShowHit(m_search.NextFrom(m_page, SearchTopLine()));
}

void ReaderState::PreviousHit()
{
    ShowHit(m_search.PreviousFrom(m_page, SearchTopLine()));
}

qsizetype ReaderState::SearchTopLine() const
{
    const qsizetype top = m_view.TopLineOffset();
    return top < m_shown.before ? top - m_shown.before : m_shown.ToStored(top);
}

core::HitContext ReaderState::HitContextOf(int k) const
{
    if (k < 0 || k >= Hits().size())
        return {};
    const FoundHit &found = Hits()[k];
    const QByteArray text = m_search.PageText(found.page);
    if (found.hit.start >= 0)
        return core::ContextOf(text, found.hit);
    // A hit in the lines of the volume the page opens: those lines are the text around it.
    const QByteArray lines = core::VolumeOpening(m_book.VolumesOpening(found.page), text);
    return core::ContextOf(lines, {found.hit.start + lines.size(), found.hit.length});
}

ChapterRows ReaderState::ShownChapterRows() const
{
    const QByteArray front = HasFrontMatter() ? ReadingRecord::FrontMatterTitle() : QByteArray();
    if (const core::ScriptConverter *converter = m_options.Converter()) {
        // One call for all titles: a title holds no line feed, and the converter keeps them.
        QList<QByteArray> converted = converter->Convert(ChapterTitles().join('\n')).split('\n');
        if (converted.size() == ChapterTitles().size())
            return {std::move(converted), front.isEmpty() ? front : converter->Convert(front)};
    }
    return {ChapterTitles(), front};
}

qsizetype ReaderState::TopLine() const
{
    return m_shown.ToStored(m_view.TopLineOffset());
}

void ReaderState::ReshowKeepingLine()
{
    if (m_page < 0)
        return;
    ShowPageAtLine(m_page, TopLine());
}

void ReaderState::SetReflow(Reflow reflow)
{
    if (BookName().isEmpty())
        return;
    m_options.SetReflow(reflow);
    ReshowKeepingLine();
}

void ReaderState::SetParagraphLayout(int paragraphGap, int indent)
{
    m_options.SetParagraphLayout(paragraphGap, indent);
    ReshowKeepingLine();
}

void ReaderState::SetScript(Script script)
{
    if (BookName().isEmpty())
        return;
    m_options.SetScript(script);
    m_view.ShowChapterTitles(ShownChapterRows());
    ReshowKeepingLine();
}

void ReaderState::SetHideRepeated(bool hide)
{
    if (BookName().isEmpty())
        return;
    m_options.SetHideRepeated(hide);
    ReshowKeepingLine();
}

bool ReaderState::SetCleaningRules(const QList<core::CleaningRule> &book, const QList<core::CleaningRule> &everyBook)
{
    if (BookName().isEmpty())
        return false;
    const bool kept = m_options.SetCleaningRules(book, everyBook);
    ReshowKeepingLine();
    return kept;
}

ReadingProgress ReaderState::Progress(bool atTextEnd) const
{
    ReadingProgress progress;
    if (m_page < 0 || m_page >= PageCount())
        return progress;
    qint64 before = 0;
    qint64 total = 0;
    for (int page = 0; page < PageCount(); ++page) {
        const qint64 size = m_book.PageSize(page);
        total += size;
        if (page < m_page)
            before += size;
    }
    const qint64 pageSize = m_book.PageSize(m_page);
    // The end of a long page's window is not the page's end.
    const bool atEnd = atTextEnd && m_window.end >= pageSize;
    const qint64 top = atEnd ? pageSize : qBound<qint64>(0, TopLine(), pageSize);
    progress.chapter = m_currentChapter;
    progress.chapters = ChapterCount();
    progress.chapterPercent = pageSize > 0 ? 100.0 * double(top) / double(pageSize) : 100.0;
    progress.bookPercent = total > 0 ? 100.0 * double(before + top) / double(total) : 100.0;
    progress.pageBytesLeft = pageSize - top;
    progress.bookOffset = before + top;
    return progress;
}

QByteArray ReaderState::CloseQuestion(const QByteArray &bookName)
{
    return Gbk(u"是否保存[") + bookName + Gbk(u"]阅读记录？");
}

QByteArray ReaderState::ContinueQuestion(const QByteArray &bookName, const QByteArray &title)
{
    return Gbk(u"上次读到[") + bookName + (title.isEmpty() ? QByteArray() : Gbk(u"·") + title)
           + Gbk(u"]，是否继续？");
}

QByteArray ReaderState::CacheFailedMessage(int error)
{
    QByteArray reason;
    QByteArray remedy;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        reason = Gbk(u"磁盘已满");
        remedy = Gbk(u"腾出空间后");
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        reason = Gbk(u"没有写入权限");
        remedy = Gbk(u"取得数据文件夹的写入权限后");
        break;
    case ENAMETOOLONG:
        reason = Gbk(u"文件名过长");
        remedy = Gbk(u"把书的文件名改短后");
        break;
    default:
        reason = Gbk(u"写入出错：") + core::ToGbk(QString::fromLocal8Bit(std::strerror(error)));
        remedy = Gbk(u"排除问题后");
        break;
    }
    return Gbk(u"章节缓存未能全部写入（") + reason + Gbk(u"），章节这次直接从书中读取；") + remedy
           + Gbk(u"再按“解 析”即可重新生成。");
}

QByteArray ReaderState::RuleRefusedMessage(const core::RegexOutcome &outcome, bool kept)
{
    const QByteArray why = outcome.status == core::RegexStatus::TooComplex
                               ? Gbk(u"表达式太复杂")
                               : Gbk(u"表达式有误：") + core::ToGbk(outcome.reason);
    return Gbk(u"标题规则未能使用（") + why
           + (kept ? Gbk(u"），章节保持不变。") : Gbk(u"），已按默认规则分章。"));
}

QByteArray ReaderState::DamagedTextMessage(const QString &path, const QString &encoding)
{
    return core::Gbk(u"这本书有些字节不是有效的 ") + core::ToGbk(encoding) + core::Gbk(u"（文件可能没有下载完或已损坏），这些地方显示为“�”：")
           + core::NameAsGbk(path) + core::Gbk(u"\n其余文字照常显示。");
}

QByteArray ReaderState::CutAtZeroMessage(const QString &path)
{
    return core::Gbk(u"这本书里有零字节（文件可能没有下载完或已损坏），书的文字到第一个零字节为止，其后的内容没有读入：")
           + core::NameAsGbk(path) + core::Gbk(u"\n之前的文字照常显示。");
}

QByteArray ReaderState::NoHeadingsMessage()
{
    return Gbk(u"这本书里没有找到章节标题（如“第一章 开始”这样的行），全书作为一页“卷首”显示。");
}

QByteArray ReaderState::RuleTooLongMessage(qsizetype ruleBytes)
{
    return Gbk(u"标题规则太长（") + QByteArray::number(ruleBytes) + Gbk(u" 字节），书的索引最多能完整保存 ")
           + QByteArray::number(core::IniDocument::MaxValueBytes) + Gbk(u" 字节的规则；规则未应用，章节保持不变。");
}

QByteArray ReaderState::RecordFailedMessage()
{
    return Gbk(u"阅读记录无法写入配置文件，未保存。请检查磁盘空间和写入权限后再试，或选择“否”不保存直接关闭。");
}

QByteArray ReaderState::RecordLockedMessage()
{
    return Gbk(u"配置文件正被另一个墨页轩占用，阅读记录未保存。请稍后再试，或选择“否”不保存直接关闭。");
}

} // namespace reader
