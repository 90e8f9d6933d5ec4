#include "readerstate.h"

#include "core/bookreader.h"

#include "bookproblemmessage.h"
#include "core/tableofcontents.h"

#include "settingkeys.h"

#include "core/bookfile.h"
#include "core/bookindex.h"
#include "core/bookreader.h"
#include "core/booktext.h"
#include "core/booksplitter.h"
#include "core/codepage.h"
#include "core/fileio.h"
#include "core/inidocument.h"
#include "core/inifile.h"
#include "core/nativepath.h"
#include "core/repeatedlinesfile.h"
#include "core/tableofcontents.h"
#include "core/numbertext.h"
#include "core/paths.h"

#include <QElapsedTimer>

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

ReaderState::~ReaderState() = default;

ReaderState::ReaderState(ReaderView &view, QString dataRoot, Settings &settings)
    : m_view(view), m_dataRoot(std::move(dataRoot)), m_settings(settings)
{
    ReadLayoutSettings();
}

ReaderState::ReaderState(ReaderView &view, QString dataRoot, QString settingsFile)
    : m_view(view), m_dataRoot(std::move(dataRoot)), m_ownSettings(std::make_unique<Settings>(std::move(settingsFile))),
      m_settings(*m_ownSettings)
{
    ReadLayoutSettings();
}

void ReaderState::OpenBook()
{
    OpenBookAt(m_view.PathText());
}

void ReaderState::OpenBookAt(const QString &path, const SplitChoices &choices)
{
    if (m_splitting)
        return;
    if (path.isEmpty())
        return;
    if (const core::BookFileProblem problem = core::CheckBookFile(path); problem != core::BookFileProblem::None) {
        m_view.ShowMessage(BookProblemMessage(problem, path));
        return;
    }
    // Opening the same book again keeps the reader's place in it.
    const bool sameBook = path == m_bookPath && m_page >= 0;
    const int keptPage = m_page;
    const qsizetype keptLine = sameBook ? StoredTopLine() : 0;
    // Split again by another rule, the book's text is the same bytes cut elsewhere: the place
    // is kept as where it stands in the whole text, not as a chapter number.
    const qint64 keptAt = sameBook ? TextOffsetOf(keptPage, keptLine) : 0;
    const QString keptEncoding = m_chosenEncoding;
    if (!sameBook && !LeaveBook())
        return;

    m_splitting = true;
    const bool reopening = path == m_bookPath;
    // A book read for the first time shows its start while it is split, so that a very large
    // book reads at once; the split's first page, the same text, takes its place at the end.
    const int leftPage = m_page;
    const qsizetype leftLine = m_page >= 0 ? StoredTopLine() : 0;
    const QString name = core::BookNameOf(path);
    const bool preview = !reopening && !core::FileExists(core::BookIndexFileOf(core::BookDirOf(m_dataRoot, name), name));
    if (preview)
        m_view.SetChapterText(core::BookStartText(path, PreviewBytes));
    const auto unshowPreview = [&] {
        if (!preview)
            return;
        if (leftPage < 0) {
            m_view.SetChapterText(Gbk(WelcomeText));
            return;
        }
        ShowPage(leftPage);
        m_view.ScrollToOffset(m_shown.FromStored(leftLine));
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
        return;
    }
    if (split.outcome == core::SplitOutcome::Unreadable || split.outcome == core::SplitOutcome::Changed) {
        unshowPreview();
        m_view.ShowMessage(split.outcome == core::SplitOutcome::Changed
                               ? ChangedMessage(path)
                               : BookProblemMessage(core::BookFileProblem::Unreadable, path));
        return;
    }

    m_bookPath = path;
    m_bookName = std::move(split.bookName);
    m_bookDir = std::move(split.bookDir);
    m_titles = std::move(split.titles);
    m_chapterFiles = std::move(split.chapterFiles);
    m_frontMatterFile = std::move(split.frontMatterFile);
    m_chapterCount = split.chapterCount;
    m_chapterSizes = std::move(split.chapterSizes);
    m_volumes = std::move(split.volumes);
    m_bookCleaning = core::ReadCleaningRules(core::BookCleaningFile(m_bookDir), Gbk(keys::Cleaning));
    m_everyBookCleaning = core::ReadCleaningRules(m_settings.Document(), Gbk(keys::Cleaning));
    m_rule = split.rule;
    m_mergeRepeated = split.mergeRepeated;
    m_chosenEncoding = split.chosenEncoding;
    m_namedHeadings = split.namedHeadings;
    m_fingerprint = std::move(split.fingerprint);
    m_cacheComplete = split.CacheComplete();
    m_frontMatterSizeOf = m_bookDir + m_frontMatterFile;
    m_frontMatterSize = split.frontMatterSize;
    m_frontMatterSkipped = 0;
    m_frontMatterSkipped = VolumeOnlyFrontMatter();
    m_bookPages = {};
    m_repeated.reset();
    ReadReflowSetting();
    ReadDisplaySettings();
    m_page = -1;
    StopSearch();

    m_view.ClearRows();
    if (HasFrontMatter())
        m_view.AddRow({});
    for (int i = 1; i <= m_chapterCount; ++i)
        m_view.AddRow(QByteArray::number(i));
    SetTitleCells();
    ShowVolumes();
    m_view.SetCaption(Gbk(u"解析完成[") + m_bookName + ']');

    int page = 0;
    qsizetype line = 0;
    if (sameBook && m_chosenEncoding == keptEncoding) {
        std::tie(page, line) = PlaceAtTextOffset(keptAt);
    } else if (sameBook) {
        page = keptPage;
        line = keptLine;
    } else {
        std::tie(page, line) = PlaceOnOpening();
    }
    ShowPage(qBound(0, page, PageCount() - 1));
    if (line > 0 && m_page >= 0)
        m_view.ScrollToOffset(m_shown.FromStored(line));
    if (!sameBook)
        RememberRecent(path);
    if (!split.ruleOutcome.IsOk())
        m_view.ShowMessage(RuleRefusedMessage(split.ruleOutcome, false));
    // Said once, when the book is read: a book opened again from its cache is not read.
    if (split.damaged)
        m_view.ShowMessage(DamagedTextMessage(path, core::EncodingName(split.encoding)));
    if (split.outcome == core::SplitOutcome::NotWritten)
        m_view.ShowMessage(CacheFailedMessage(split.writeError));
    else if (m_chapterCount == 0 && !sameBook)
        m_view.ShowMessage(NoHeadingsMessage());
}

void ReaderState::ShowChapter(int n)
{
    if (n < 1 || n > m_chapterCount || n > m_titles.size())
        return;
    ShowPage(PageOfChapter(n));
}

void ReaderState::ShowPage(int page)
{
    if (page < 0 || page >= PageCount())
        return;
    const int chapter = ChapterOfPage(page);
    m_shown = ShownPage(page);
    m_view.SetChapterText(m_shown.text);
    m_view.SetCaption(m_bookName + '[' + InShownScript(chapter == 0 ? FrontMatterTitle() : m_titles.value(chapter - 1)) + ']');
    m_view.SelectRow(page);
    m_page = page;
    m_currentChapter = chapter;
    if (m_pageShown)
        m_pageShown();
}

void ReaderState::ShowPlace(int chapter, qsizetype offset, qsizetype length)
{
    const int page = PageOfChapter(chapter);
    if (page < 0 || page >= PageCount())
        return;
    ShowPage(page);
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
    const QByteArray text = StoredPageText(page);
    core::DisplayOptions options = DisplayOptionsNow();
    options.headingFirst = ChapterOfPage(page) > 0;
    // A volume's line stands at the end of the chapter before it in the cache; it is shown at
    // the top of the chapter it opens.
    const qsizetype kept = VolumeTailStart(page, text);
    core::ShownText shown = core::ShowText(kept < text.size() ? text.first(kept) : text, options);
    // Cleaning works on what is shown; a rule that cannot run leaves the page as it is.
    if (!m_bookCleaning.isEmpty() || !m_everyBookCleaning.isEmpty())
        core::CleanShown(shown, m_bookCleaning + m_everyBookCleaning);
    if (const QByteArray volumes = VolumeLinesOf(page, text); !volumes.isEmpty())
        core::PutBefore(shown, volumes);
    return shown;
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
    if (forward && m_page + 1 < PageCount()) {
        ShowPage(m_page + 1);
    } else if (!forward && m_page > 0) {
        ShowPage(m_page - 1);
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
    const QByteArray recorded = m_settings.Value(Gbk(keys::ReadingRecord), Gbk(keys::LastBook));
    QByteArray last = m_settings.Value(Gbk(keys::KeptPlace), Gbk(keys::LastBook));
    // The kept place is written with every record and after it whenever the reader moves, so
    // it names the book read last; a settings file from before it was kept has the record only.
    if (last.isEmpty())
        last = recorded;
    if (last != recorded && !recorded.isEmpty()) {
        // The reader declined to save the record of the book read last: the book of the record
        // opens unless the reader takes up the offer of the other.
        const QString path = core::FromGbk(last);
        const QByteArray name = core::NameAsGbk(core::BookNameOf(path));
        const QByteArray key = RecordKey(name);
        if (const std::optional<Place> kept = KeptPlaceOf(key); kept && kept->declined) {
            if (m_view.AskYesNoCancel(ContinueQuestion(name, StoredTitle(path, kept->chapter))) == ReaderView::Answer::Yes) {
                m_settings.Write({{Gbk(keys::KeptPlace), key, KeptPlaceText({kept->chapter, kept->line, false})}});
            } else {
                m_settings.Write({{Gbk(keys::KeptPlace), key, QByteArray()},
                                                      {Gbk(keys::KeptPlace), Gbk(keys::LastBook), recorded}});
                last = recorded;
            }
        }
    }
    if (last.isEmpty())
        return;
    m_view.SetPathText(core::FromGbk(last));
    OpenBookAt(core::FromGbk(last));
}

QByteArray ReaderState::StoredTitle(const QString &bookPath, int chapter) const
{
    if (chapter < 1)
        return FrontMatterTitle();
    const QString name = core::BookNameOf(bookPath);
    return core::IndexTitle(core::BookIndexFileOf(core::BookDirOf(m_dataRoot, name), name), chapter);
}

bool ReaderState::ConfirmClose()
{
    if (m_bookName.isEmpty() || m_page < 0)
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
        answer = m_view.AskYesNoCancelOrRemember(CloseQuestion(m_bookName), dontAskAgain);
        if (dontAskAgain && answer != ReaderView::Answer::Cancel)
            SetRememberedCloseAnswer(answer == ReaderView::Answer::Yes ? CloseAnswer::Save : CloseAnswer::Leave);
        break;
    }
    }
    switch (answer) {
    case ReaderView::Answer::No:
        // The record stays as it was; the place is still kept, to be offered at the next
        // opening of the book rather than taken.
        WriteKeptPlace({m_currentChapter, StoredTopLine(), true});
        return true;
    case ReaderView::Answer::Cancel:
        return false;
    case ReaderView::Answer::Yes:
        break;
    }
    return SaveRecord();
}

bool ReaderState::LeaveBook()
{
    return ConfirmClose();
}

bool ReaderState::SaveRecord()
{
    const QByteArray key = RecordKey(m_bookName);
    const QByteArray record = Gbk(keys::ReadingRecord);
    core::IniWriteError error = core::IniWriteError::None;
    const Place place{m_currentChapter, StoredTopLine(), false};
    const QByteArray path = core::ToGbk(m_bookPath);
    const QByteArray kept = Gbk(keys::KeptPlace);
    const bool written = m_settings.Write({{record, Gbk(keys::LastBook), path},
         {record, key, core::DecimalText(m_currentChapter)},
         {Gbk(keys::ReadingPlace), key, core::DecimalText(place.line)},
         {kept, Gbk(keys::LastBook), path},
         {kept, key, KeptPlaceText(place)}},
        &error);
    if (!written)
        m_view.ShowMessage(error == core::IniWriteError::Locked ? RecordLockedMessage() : RecordFailedMessage());
    if (written) {
        m_keptPath = m_bookPath;
        m_kept = place;
    }
    return written;
}

ReaderState::CloseAnswer ReaderState::RememberedCloseAnswer() const
{
    const QByteArray value = m_settings.Value(Gbk(keys::CloseAnswer.section), Gbk(keys::CloseAnswer.name));
    return value == Gbk(u"是") ? CloseAnswer::Save : value == Gbk(u"否") ? CloseAnswer::Leave : CloseAnswer::Ask;
}

void ReaderState::SetRememberedCloseAnswer(CloseAnswer answer)
{
    const QByteArray value = answer == CloseAnswer::Save ? Gbk(u"是") : answer == CloseAnswer::Leave ? Gbk(u"否") : QByteArray();
    // A convenience: a file that cannot be written asks again next time.
    m_settings.Write(Gbk(keys::CloseAnswer.section), Gbk(keys::CloseAnswer.name), value);
}

bool ReaderState::KeepPlace()
{
    if (m_splitting || m_bookName.isEmpty() || m_page < 0)
        return true;
    const Place place{m_currentChapter, StoredTopLine(), false};
    if (m_bookPath == m_keptPath && place.chapter == m_kept.chapter && place.line == m_kept.line)
        return true;
    return WriteKeptPlace(place);
}

bool ReaderState::WriteKeptPlace(const Place &place)
{
    const QByteArray kept = Gbk(keys::KeptPlace);
    // One small replacement of the file under its lock, so that an ending at any moment
    // leaves either the place before or this one.
    const bool written = m_settings.Write({{kept, Gbk(keys::LastBook), core::ToGbk(m_bookPath)}, {kept, RecordKey(m_bookName), KeptPlaceText(place)}});
    if (written) {
        m_keptPath = m_bookPath;
        m_kept = place;
    }
    return written;
}

QByteArray ReaderState::KeptPlaceText(const Place &place)
{
    return core::DecimalText(place.chapter) + ',' + core::DecimalText(place.line) + (place.declined ? ',' + Gbk(u"否") : QByteArray());
}

std::optional<ReaderState::Place> ReaderState::KeptPlaceOf(const QByteArray &key) const
{
    const QList<QByteArray> fields = m_settings.Value(Gbk(keys::KeptPlace), key).split(',');
    if (fields.size() < 2 || fields.size() > 3)
        return std::nullopt;
    bool chapterOk = false;
    bool lineOk = false;
    Place place;
    place.chapter = fields[0].toInt(&chapterOk);
    place.line = fields[1].toLongLong(&lineOk);
    if (!chapterOk || !lineOk || place.chapter < 0 || place.line < 0)
        return std::nullopt;
    if (fields.size() == 3) {
        if (fields[2] != Gbk(u"否"))
            return std::nullopt;
        place.declined = true;
    }
    return place;
}

int ReaderState::PageOfPlace(const Place &place) const
{
    if (place.chapter >= 1 && place.chapter <= m_chapterCount)
        return PageOfChapter(place.chapter);
    // Chapter 0 is the front matter, or the top of a book without it.
    return place.chapter == 0 && PageCount() > 0 ? 0 : -1;
}

std::pair<int, qsizetype> ReaderState::PlaceOnOpening()
{
    const QByteArray key = RecordKey(m_bookName);
    const QByteArray recordText = m_settings.Value(Gbk(keys::ReadingRecord), key);
    std::optional<Place> record;
    if (!recordText.isEmpty()) {
        record = Place{core::IntFromText(recordText),
                       core::IntFromText(m_settings.Value(Gbk(keys::ReadingPlace), key)), false};
    }
    std::optional<Place> kept = KeptPlaceOf(key);
    if (kept && PageOfPlace(*kept) < 0)
        kept.reset();
    if (kept && kept->declined) {
        const bool sameAsRecord = record && record->chapter == kept->chapter && record->line == kept->line;
        if (sameAsRecord) {
            kept.reset();
        } else {
            const QByteArray title = kept->chapter >= 1 ? m_titles.value(kept->chapter - 1) : FrontMatterTitle();
            if (m_view.AskYesNoCancel(ContinueQuestion(m_bookName, title)) == ReaderView::Answer::Yes) {
                kept->declined = false;
                WriteKeptPlace(*kept);
            } else {
                // Asked once: the reader keeps to the record from now on.
                m_settings.Write({{Gbk(keys::KeptPlace), key, QByteArray()}});
                kept.reset();
            }
        }
    }
    Place place = kept ? *kept : record.value_or(Place{});
    // A place in a front matter that is no page is the top of chapter 1.
    if (place.chapter == 0 && !HasFrontMatter())
        place.line = 0;
    const int page = PageOfPlace(place);
    return page < 0 ? std::pair<int, qsizetype>{0, 0} : std::pair<int, qsizetype>{page, place.line};
}

QStringList ReaderState::RecentPaths() const
{
    return RecentPathsIn(m_settings.Document());
}

QStringList ReaderState::RecentPathsIn(const core::IniDocument &settings)
{
    QStringList paths;
    for (int k = 1; k <= RecentBookLimit; ++k) {
        const QByteArray path = settings.Value(Gbk(keys::RecentBooks), QByteArray::number(k)).value_or(QByteArray());
        if (!path.isEmpty() && !paths.contains(core::FromGbk(path)))
            paths.append(core::FromGbk(path));
    }
    return paths;
}

void ReaderState::ChangeRecent(const std::function<void(QStringList &paths)> &edit)
{
    // The list is a convenience: a settings file that cannot be written keeps its old list.
    m_settings.Change([&edit](const core::IniDocument &now) {
        QStringList paths = RecentPathsIn(now);
        edit(paths);
        QList<core::IniEntry> entries;
        for (int k = 1; k <= RecentBookLimit; ++k) {
            const QByteArray path = k <= paths.size() ? core::ToGbk(paths[k - 1]) : QByteArray();
            entries.append({Gbk(keys::RecentBooks), QByteArray::number(k), path});
        }
        return entries;
    });
}

void ReaderState::RememberRecent(const QString &path)
{
    // A path that GBK cannot give back would name another file when read again.
    if (core::HoldsRawBytes(path) || path.contains(u'\n') || path.contains(u'\r'))
        return;
    ChangeRecent([&path](QStringList &paths) {
        paths.removeAll(path);
        paths.prepend(path);
        paths = paths.mid(0, RecentBookLimit);
    });
}

QList<RecentBook> ReaderState::RecentBooks() const
{
    const core::IniDocument settings = m_settings.Document();
    QList<RecentBook> books;
    for (const QString &path : RecentPaths()) {
        RecentBook book;
        book.path = path;
        book.exists = core::CheckBookFile(path) == core::BookFileProblem::None;
        const QString name = core::BookNameOf(path);
        book.label = core::NameAsGbk(name);
        const QByteArray key = RecordKey(book.label);
        const int chapter = core::IntFromText(
            settings.Value(Gbk(keys::ReadingRecord), key).value_or(QByteArray()));
        if (chapter > 0) {
            const QByteArray title = core::IndexTitle(core::BookIndexFileOf(core::BookDirOf(m_dataRoot, name), name), chapter);
            if (!title.isEmpty())
                book.label += '[' + title + ']';
        }
        books.append(book);
    }
    return books;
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

void ReaderState::ForgetRecentBook(const QString &path)
{
    ChangeRecent([&path](QStringList &paths) { paths.removeAll(path); });
}

void ReaderState::ApplyHeadingRule(const QString &rule, bool mergeRepeated, bool namedHeadings)
{
    if (m_splitting || m_bookName.isEmpty() || !RuleFitsIndex(rule))
        return;
    // A rule is tried on the book before the book is split again by it, so that one that is
    // no valid expression or runs out of work leaves the book, its index and its chapters as
    // they are.
    if (!rule.isEmpty()) {
        core::RegexOutcome outcome = core::CheckRule(rule);
        if (outcome.IsOk())
            core::FindRuleHeadings(BookText(), rule, &outcome);
        if (!outcome.IsOk()) {
            m_view.ShowMessage(RuleRefusedMessage(outcome, true));
            return;
        }
    }
    m_view.SetPathText(m_bookPath);
    OpenBookAt(m_bookPath, {.rule = rule, .merge = mergeRepeated, .named = namedHeadings});
}

void ReaderState::SetBookEncoding(const QString &name)
{
    if (m_splitting || m_bookName.isEmpty() || name == m_chosenEncoding || (!name.isEmpty() && !core::EncodingNamed(name)))
        return;
    m_view.SetPathText(m_bookPath);
    OpenBookAt(m_bookPath, {.encoding = name});
}

QString ReaderState::DetectedEncoding() const
{
    core::BookReader reader(m_bookPath, core::EncodingHeadBytes);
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

QByteArray ReaderState::BookText() const
{
    const core::BookBytes book = core::ReadBook(m_bookPath);
    if (!book.readable)
        return {};
    // A GBK book's text shares the bytes read, which go with this call: it is copied.
    QByteArray text = core::DecodeBookText(book.bytes).text;
    text.detach();
    return text;
}

bool ReaderState::StartSearch(const core::SearchQuery &query, QString *error)
{
    RetireSearch();
    m_query = query;
    if (const QString why = core::QueryError(query); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    if (m_bookName.isEmpty() || query.text.isEmpty())
        return false;
    if (m_cacheComplete) {
        // Read page by page from the cache on the search's thread: the book's text is never
        // held whole, and the panel reads the pages it shows.
        m_search = std::make_unique<SearchWorker>(CachePageReader(), PageCount(), m_query, SearchShownForm(),
                                                  VolumeOpenings());
        return true;
    }
    if (m_pages.PageCount() != PageCount()) {
        m_pages = core::LayOutPages(m_bookPath, Layout());
        if (m_pages.PageCount() != PageCount()) {
            m_pages = {};
            return false;
        }
    }
    // The query is typed in the script shown and matched against the pages as shown.
    m_search = std::make_unique<SearchWorker>(m_pages, m_query, SearchShownForm(), VolumeOpenings());
    return true;
}

SearchWorker::Openings ReaderState::VolumeOpenings() const
{
    SearchWorker::Openings openings(PageCount());
    for (const core::VolumeMark &volume : m_volumes) {
        // Chapter 1 is page 0 when the front matter holds its volume's lines alone.
        const int page = PageOfChapter(volume.chapter + 1);
        if (page >= 0 && page < PageCount())
            openings[page].append(volume.title);
    }
    return openings;
}

core::ShownForm ReaderState::SearchShownForm()
{
    core::ShownForm form;
    form.join = ReflowActive();
    if (m_script != Script::AsStored)
        form.script = m_script == Script::ToTraditional ? core::ScriptConverter::Direction::SimplifiedToTraditional
                                                        : core::ScriptConverter::Direction::TraditionalToSimplified;
    if (m_hideRepeated) {
        if (!m_repeated)
            m_repeated = RepeatedLinesOfBook();
        form.hidden = *m_repeated;
    }
    form.cleaning = m_bookCleaning + m_everyBookCleaning;
    return form;
}

QList<core::PageHits> ReaderState::ContinueSearch(int milliseconds)
{
    if (!m_search)
        return {};
    QList<core::PageHits> found = m_search->Take(milliseconds);
    for (const core::PageHits &page : found) {
        for (const core::TextHit &hit : page.hits)
            m_hits.append({page.page, hit});
    }
    return found;
}

void ReaderState::StopSearch()
{
    RetireSearch();
    m_pages = {};
}

void ReaderState::RetireSearch()
{
    m_textPage = {-1, {}};
    // A stopped search's thread ends within one bounded match call; it is waited for only
    // when the state goes, so that stopping never holds up the window.
    std::erase_if(m_stoppedSearches, [](const std::unique_ptr<SearchWorker> &search) { return search->Ended(); });
    if (m_search) {
        m_search->Stop();
        m_stoppedSearches.push_back(std::move(m_search));
    }
    m_hits.clear();
    m_currentHit = -1;
}

void ReaderState::ShowHit(int k)
{
    if (k < 0 || k >= m_hits.size())
        return;
    const FoundHit &found = m_hits[k];
    if (found.page != m_page)
        ShowPage(found.page);
    const qsizetype start = m_shown.FromStored(found.hit.start);
    m_view.SelectText(start, m_shown.FromStored(found.hit.start + found.hit.length) - start);
    m_currentHit = k;
}

void ReaderState::NextHit()
{
    if (m_hits.isEmpty())
        return;
    int k = m_currentHit + 1;
    if (m_currentHit < 0 || m_hits[m_currentHit].page != m_page) {
        const qsizetype top = SearchTopLine();
        k = 0;
        while (k < m_hits.size() && (m_hits[k].page < m_page || (m_hits[k].page == m_page && m_hits[k].hit.start < top)))
            ++k;
    }
    ShowHit(k < m_hits.size() ? k : 0);
}

void ReaderState::PreviousHit()
{
    if (m_hits.isEmpty())
        return;
    int k = m_currentHit - 1;
    if (m_currentHit < 0 || m_hits[m_currentHit].page != m_page) {
        const qsizetype top = SearchTopLine();
        k = int(m_hits.size()) - 1;
        while (k >= 0 && (m_hits[k].page > m_page || (m_hits[k].page == m_page && m_hits[k].hit.start >= top)))
            --k;
    }
    ShowHit(k >= 0 ? k : int(m_hits.size()) - 1);
}

QByteArray ReaderState::PageText(int page) const
{
    if (page >= 0 && page < m_pages.PageCount())
        return m_pages.Page(page).toByteArray();
    if (page < 0 || page >= PageCount())
        return {};
    // The rows on screen come from a few pages, asked for in turn: the last one is kept.
    if (page != m_textPage.first || m_textPage.second.isNull())
        m_textPage = {page, CachePageReader()(page)};
    return m_textPage.second;
}

SearchWorker::PageReader ReaderState::CachePageReader() const
{
    QStringList files = m_chapterFiles;
    if (HasFrontMatter())
        files.prepend(m_frontMatterFile);
    QList<qint64> sizes;
    for (int page = 0; page < PageCount(); ++page)
        sizes.append(PageSize(page));
    // The reader runs on another thread than the state, so it cannot mend the cache as
    // ShowPage does (that changes the state); the book's bytes are the same text.
    auto book = std::make_shared<std::optional<core::BookPages>>();
    return [dir = m_bookDir, files = std::move(files), sizes = std::move(sizes), bookPath = m_bookPath,
            layout = Layout(), book](int page) {
        QByteArray bytes = core::ReadCacheFile(dir + files.value(page));
        if (bytes.size() == sizes.value(page, -1))
            return core::UpToZero(bytes).toByteArray();
        if (!*book)
            *book = core::LayOutPages(bookPath, layout);
        // A book changed again since its split has no pages: the page is empty, as shown.
        return page < (*book)->PageCount() ? (*book)->Page(page).toByteArray() : QByteArray();
    };
}

QByteArray ReaderState::PageTitle(int page) const
{
    if (page < 0 || page >= PageCount())
        return {};
    const int chapter = ChapterOfPage(page);
    return chapter == 0 ? FrontMatterTitle() : m_titles.value(chapter - 1);
}

void ReaderState::SetTitleCells()
{
    QList<QByteArray> titles = m_titles;
    if (HasFrontMatter())
        titles.prepend(FrontMatterTitle());
    if (m_converter) {
        // One call for all titles: a title holds no line feed, and the converter keeps them.
        QList<QByteArray> converted = m_converter->Convert(titles.join('\n')).split('\n');
        if (converted.size() == titles.size())
            titles = std::move(converted);
    }
    for (int row = 0; row < titles.size(); ++row)
        m_view.SetCellText(row, 1, titles[row]);
}

QByteArray ReaderState::InShownScript(const QByteArray &text) const
{
    return m_converter ? m_converter->Convert(text) : text;
}

QString ReaderState::PageFile(int page) const
{
    const int chapter = ChapterOfPage(page);
    return chapter == 0 ? m_frontMatterFile : m_chapterFiles.value(chapter - 1);
}

QByteArray ReaderState::StoredPageText(int page)
{
    if (m_cacheComplete) {
        QByteArray bytes = core::ReadCacheFile(m_bookDir + PageFile(page));
        if (bytes.size() != PageSize(page)) {
            MendCache();
            if (m_cacheComplete)
                bytes = core::ReadCacheFile(m_bookDir + PageFile(page));
        }
        if (m_cacheComplete)
            return core::UpToZero(bytes).toByteArray();
    }
    if (m_bookPages.PageCount() != PageCount()) {
        m_bookPages = core::LayOutPages(m_bookPath, Layout());
    }
    // A book that changed again since its split has no pages: the page shows empty, as the
    // message about the cache says it may.
    return page < m_bookPages.PageCount() ? m_bookPages.Page(page).toByteArray() : QByteArray();
}

// The book was opened on the sizes its split recorded, without a look at every cache file;
// a file whose size is not the one written was changed or removed since. The split then
// looks at every file and writes again what is not as it wrote it.
void ReaderState::MendCache()
{
    core::SplitResult split = core::SplitBook(m_bookPath, m_dataRoot,
                                              {.rule = m_rule, .mergeRepeated = m_mergeRepeated});
    if (split.outcome != core::SplitOutcome::Done || split.titles != m_titles || split.frontMatterFile != m_frontMatterFile) {
        // The book itself changed since it was opened: its pages come from the book.
        m_cacheComplete = false;
        m_bookPages = {};
        return;
    }
    m_chapterSizes = std::move(split.chapterSizes);
    m_frontMatterSize = split.frontMatterSize;
}

qsizetype ReaderState::SearchTopLine() const
{
    const qsizetype top = m_view.TopLineOffset();
    return top < m_shown.before ? top - m_shown.before : m_shown.ToStored(top);
}

core::HitContext ReaderState::HitContextOf(int k) const
{
    if (k < 0 || k >= m_hits.size())
        return {};
    const FoundHit &found = m_hits[k];
    const QByteArray text = PageText(found.page);
    if (found.hit.start >= 0)
        return core::ContextOf(text, found.hit);
    // A hit in the lines of the volume the page opens: those lines are the text around it.
    QList<QByteArray> titles;
    for (const core::VolumeMark &volume : m_volumes) {
        if (PageOfChapter(volume.chapter + 1) == found.page)
            titles.append(volume.title);
    }
    const QByteArray lines = core::VolumeOpening(titles, text);
    return core::ContextOf(lines, {found.hit.start + lines.size(), found.hit.length});
}

qsizetype ReaderState::StoredTopLine() const
{
    return m_shown.ToStored(m_view.TopLineOffset());
}

void ReaderState::ReadReflowSetting()
{
    const QByteArray value = m_settings.Value(Gbk(keys::Reflow), RecordKey(m_bookName));
    m_reflow = value == Gbk(u"开") ? Reflow::On : value == Gbk(u"关") ? Reflow::Off : Reflow::Auto;
    // The first pages tell whether the book is hard-wrapped.
    m_looksHardWrapped = core::BookLooksHardWrapped(PageCount(), [this](int page) { return StoredPageText(page); });
}

void ReaderState::SetReflow(Reflow reflow)
{
    if (m_bookName.isEmpty())
        return;
    const QByteArray value = reflow == Reflow::On ? Gbk(u"开") : reflow == Reflow::Off ? Gbk(u"关") : QByteArray();
    // A setting of the reader's comfort: a file that cannot be written keeps the old one.
    m_settings.Write(Gbk(keys::Reflow), RecordKey(m_bookName), value);
    m_reflow = reflow;
    ReshowKeepingLine();
}

void ReaderState::ReshowKeepingLine()
{
    if (m_page < 0)
        return;
    const qsizetype top = StoredTopLine();
    ShowPage(m_page);
    if (top > 0)
        m_view.ScrollToOffset(m_shown.FromStored(top));
}

void ReaderState::ReadDisplaySettings()
{
    const QByteArray key = RecordKey(m_bookName);
    const QByteArray script = m_settings.Value(Gbk(keys::Script), key);
    m_script = script == "s2t" ? Script::ToTraditional : script == "t2s" ? Script::ToSimplified : Script::AsStored;
    m_converter.reset();
    if (m_script != Script::AsStored) {
        m_converter = std::make_unique<core::ScriptConverter>(m_script == Script::ToTraditional
                                                                  ? core::ScriptConverter::Direction::SimplifiedToTraditional
                                                                  : core::ScriptConverter::Direction::TraditionalToSimplified);
    }
    m_hideRepeated = m_settings.Value(Gbk(keys::HideRepeated), key) == Gbk(u"开");
    ReadLayoutSettings();
}

void ReaderState::ReadLayoutSettings()
{
    const auto number = [this](const keys::Key &setting, int maximum) {
        const QByteArray text = m_settings.Value(setting);
        return core::SettingInt(text, core::IntFromText(Gbk(setting.fallback)), 0, maximum);
    };
    m_paragraphGap = number(keys::LayoutParagraphGap, 3);
    m_indent = number(keys::LayoutIndent, 4);
}

void ReaderState::SetParagraphLayout(int paragraphGap, int indent)
{
    m_paragraphGap = qBound(0, paragraphGap, 3);
    m_indent = qBound(0, indent, 4);
    m_settings.Write({Settings::Entry(keys::LayoutParagraphGap, core::DecimalText(m_paragraphGap)),
                      Settings::Entry(keys::LayoutIndent, core::DecimalText(m_indent))});
    ReshowKeepingLine();
}

void ReaderState::SetScript(Script script)
{
    if (m_bookName.isEmpty())
        return;
    const QByteArray value = script == Script::ToTraditional ? QByteArray("s2t")
                             : script == Script::ToSimplified ? QByteArray("t2s")
                                                              : QByteArray();
    m_settings.Write(Gbk(keys::Script), RecordKey(m_bookName), value);
    ReadDisplaySettings();
    SetTitleCells();
    ReshowKeepingLine();
}

void ReaderState::SetHideRepeated(bool hide)
{
    if (m_bookName.isEmpty())
        return;
    m_settings.Write(Gbk(keys::HideRepeated), RecordKey(m_bookName), hide ? Gbk(u"开") : QByteArray());
    m_hideRepeated = hide;
    ReshowKeepingLine();
}

core::DisplayOptions ReaderState::DisplayOptionsNow()
{
    core::DisplayOptions options;
    options.join = ReflowActive();
    options.converter = m_converter.get();
    options.paragraphGap = m_paragraphGap;
    options.indent = m_indent;
    if (m_hideRepeated) {
        if (!m_repeated)
            m_repeated = RepeatedLinesOfBook();
        options.hidden = &*m_repeated;
    }
    return options;
}

QSet<QByteArray> ReaderState::RepeatedLinesOfBook() const
{
    QStringList files;
    for (int page = 0; page < PageCount(); ++page)
        files.append(PageFile(page));
    return core::RepeatedLinesOfBook(m_bookDir, files, m_fingerprint);
}

int ReaderState::PageOfChapter(int chapter) const
{
    return chapter - (HasFrontMatter() ? 0 : 1);
}

bool ReaderState::SetCleaningRules(const QList<core::CleaningRule> &book, const QList<core::CleaningRule> &everyBook)
{
    if (m_bookName.isEmpty())
        return false;
    const bool kept = core::KeepCleaningRules(core::BookCleaningFile(m_bookDir), Gbk(keys::Cleaning), book)
                      && m_settings.Change([&everyBook](const core::IniDocument &now) {
                          return core::CleaningRuleEntries(now, Gbk(keys::Cleaning), everyBook);
                      });
    m_bookCleaning = core::ReadCleaningRules(core::BookCleaningFile(m_bookDir), Gbk(keys::Cleaning));
    m_everyBookCleaning = core::ReadCleaningRules(m_settings.Document(), Gbk(keys::Cleaning));
    ReshowKeepingLine();
    return kept;
}

void ReaderState::ShowVolumes()
{
    QList<std::pair<int, QByteArray>> rows;
    for (const core::VolumeMark &volume : std::as_const(m_volumes))
        rows.append({PageOfChapter(volume.chapter + 1), volume.title});
    m_view.SetVolumes(rows);
}

qint64 ReaderState::VolumeOnlyFrontMatter()
{
    QList<QByteArray> titles;
    for (const core::VolumeMark &volume : std::as_const(m_volumes)) {
        if (volume.chapter == 0)
            titles.append(volume.title);
    }
    // A cache that could not be written whole may hold another text: its front matter stays.
    if (m_frontMatterFile.isEmpty() || titles.isEmpty() || !m_cacheComplete)
        return 0;
    const QByteArray bytes = core::ReadCacheFile(m_bookDir + m_frontMatterFile);
    const QByteArrayView text = core::UpToZero(bytes);
    const qsizetype start = core::VolumeLinesStart(text, titles);
    return start < text.size() && core::IsBlankText(text.first(start)) ? bytes.size() : 0;
}

qsizetype ReaderState::VolumeTailStart(int page, const QByteArray &text) const
{
    const int next = page + 1 < PageCount() ? ChapterOfPage(page + 1) : 0;
    QList<QByteArray> titles;
    for (const core::VolumeMark &volume : m_volumes) {
        if (next > 0 && volume.chapter == next - 1)
            titles.append(volume.title);
    }
    return titles.isEmpty() ? text.size() : core::VolumeLinesStart(text, titles);
}

QByteArray ReaderState::VolumeLinesOf(int page, const QByteArray &text)
{
    const int chapter = ChapterOfPage(page);
    if (chapter <= 0 || std::none_of(m_volumes.cbegin(), m_volumes.cend(), [chapter](const core::VolumeMark &v) {
            return v.chapter == chapter - 1;
        }))
        return {};
    // Moved only when the page before ends in them; a volume line with text after it stays
    // where it stands, and is not shown twice. A front matter that is no page holds them and
    // blanks alone.
    if (page > 0) {
        const QByteArray before = StoredPageText(page - 1);
        if (VolumeTailStart(page - 1, before) == before.size())
            return {};
    } else if (m_frontMatterSkipped == 0) {
        return {};
    }
    const QByteArray lineEnd = text.contains("\r\n") ? QByteArray("\r\n")
                               : text.contains('\n') || !text.contains('\r') ? QByteArray("\n")
                                                                              : QByteArray("\r");
    QByteArray lines;
    for (const core::VolumeMark &volume : m_volumes) {
        if (chapter > 0 && volume.chapter == chapter - 1)
            lines += volume.title + lineEnd;
    }
    return lines.isEmpty() ? lines : lines + lineEnd;
}

int ReaderState::ChapterOfPage(int page) const
{
    return page + (HasFrontMatter() ? 0 : 1);
}

QByteArray ReaderState::RecordKey(const QByteArray &bookName)
{
    const QByteArray key = core::IniSafeKey(bookName);
    if (!core::IniDocument::SameName(key, Gbk(keys::LastBook)) && !key.startsWith('%'))
        return key;
    // The first byte escaped, and every "%" after it, so no name can stand for another.
    QByteArray escaped;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (i == 0 || c == '%')
            escaped += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        else
            escaped += char(c);
    }
    return escaped;
}

QByteArray ReaderState::CloseQuestion(const QByteArray &bookName)
{
    return Gbk(u"是否保存[") + bookName + Gbk(u"]阅读记录？");
}

qint64 ReaderState::TextOffsetOf(int page, qsizetype line) const
{
    // A front matter that is no page still counts, so that a place keeps its spot in the text
    // when another split makes it a page.
    qint64 at = m_frontMatterSkipped;
    for (int before = 0; before < page && before < PageCount(); ++before)
        at += PageSize(before);
    return at + line;
}

std::pair<int, qsizetype> ReaderState::PlaceAtTextOffset(qint64 offset) const
{
    offset = qMax<qint64>(0, offset - m_frontMatterSkipped);
    for (int page = 0; page < PageCount(); ++page) {
        const qint64 size = PageSize(page);
        if (offset < size || page + 1 == PageCount())
            return {page, qsizetype(qBound<qint64>(0, offset, size))};
        offset -= size;
    }
    return {0, 0};
}

qint64 ReaderState::PageSize(int page) const
{
    const int chapter = ChapterOfPage(page);
    if (chapter >= 1)
        return qMax<qint64>(0, m_chapterSizes.value(chapter - 1));
    if (!HasFrontMatter())
        return 0;
    if (!m_frontMatterSize || m_frontMatterSizeOf != m_bookDir + m_frontMatterFile) {
        m_frontMatterSizeOf = m_bookDir + m_frontMatterFile;
        m_frontMatterSize = core::ReadCacheFile(m_frontMatterSizeOf).size();
    }
    return *m_frontMatterSize;
}

ReadingProgress ReaderState::Progress(bool atPageEnd) const
{
    ReadingProgress progress;
    if (m_page < 0 || m_page >= PageCount())
        return progress;
    qint64 before = 0;
    qint64 total = 0;
    for (int page = 0; page < PageCount(); ++page) {
        const qint64 size = PageSize(page);
        total += size;
        if (page < m_page)
            before += size;
    }
    const qint64 pageSize = PageSize(m_page);
    const qint64 top = atPageEnd ? pageSize : qBound<qint64>(0, StoredTopLine(), pageSize);
    progress.chapter = m_currentChapter;
    progress.chapters = m_chapterCount;
    progress.chapterPercent = pageSize > 0 ? 100.0 * double(top) / double(pageSize) : 100.0;
    progress.bookPercent = total > 0 ? 100.0 * double(before + top) / double(total) : 100.0;
    progress.pageBytesLeft = pageSize - top;
    progress.bookOffset = before + top;
    return progress;
}

QList<qint64> ReaderState::HeadingNumbers() const
{
    QList<qint64> numbers;
    bool any = false;
    for (const QByteArray &title : m_titles) {
        numbers.append(core::NumberOfHeading(core::FromGbk(title)).number);
        any = any || numbers.back() >= 0;
    }
    if (!any) {
        for (int k = 0; k < numbers.size(); ++k)
            numbers[k] = k + 1;
    }
    return numbers;
}

int ReaderState::RowOfChapterNumber(qint64 number) const
{
    const int chapter = int(HeadingNumbers().indexOf(number)) + 1;
    return chapter >= 1 ? PageOfChapter(chapter) : -1;
}

std::pair<qint64, qint64> ReaderState::ChapterNumberRange() const
{
    qint64 least = -1;
    qint64 most = -1;
    for (const qint64 number : HeadingNumbers()) {
        if (number < 0)
            continue;
        least = least < 0 ? number : qMin(least, number);
        most = qMax(most, number);
    }
    return {least, most};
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

QByteArray ReaderState::NoHeadingsMessage()
{
    return Gbk(u"这本书里没有找到章节标题（如“第一章 开始”这样的行），全书作为一页“卷首”显示。");
}

QByteArray ReaderState::RuleTooLongMessage(qsizetype ruleBytes)
{
    return Gbk(u"标题规则太长（") + QByteArray::number(ruleBytes) + Gbk(u" 字节），书的索引最多能完整保存 ")
           + QByteArray::number(core::IniDocument::MaxValueBytes) + Gbk(u" 字节的规则；规则未应用，章节保持不变。");
}

QByteArray ReaderState::FrontMatterTitle()
{
    return Gbk(u"卷首");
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
