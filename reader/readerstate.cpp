#include "readerstate.h"

#include "settingkeys.h"

#include "core/bookfile.h"
#include "core/booktext.h"
#include "core/booksplitter.h"
#include "core/codepage.h"
#include "core/fileio.h"
#include "core/inidocument.h"
#include "core/inifile.h"
#include "core/nativepath.h"
#include "core/repeatedlinesfile.h"
#include "core/numbertext.h"
#include "core/paths.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <utility>

namespace reader {

using core::Gbk;

namespace {

QByteArray ProblemMessage(core::BookFileProblem problem, const QString &path)
{
    const QByteArray shown = core::NameAsGbk(path);
    switch (problem) {
    case core::BookFileProblem::Missing:
        return Gbk(u"找不到这本书：") + shown + Gbk(u"\n文件可能已被移动、改名或删除。");
    case core::BookFileProblem::Directory:
        return Gbk(u"这是一个文件夹，不是书：") + shown + Gbk(u"\n请选择文件夹里的 .txt 文件。");
    case core::BookFileProblem::NotAFile:
        return Gbk(u"这不是普通文件（可能是管道或设备），不能作为书打开：") + shown;
    case core::BookFileProblem::Unreadable:
        return Gbk(u"无法读取这本书（没有读取权限）：") + shown + Gbk(u"\n已有的章节缓存保持不变。");
    case core::BookFileProblem::Empty:
        return Gbk(u"这本书是空的，没有可读的文字：") + shown;
    case core::BookFileProblem::NotText:
        return Gbk(u"这不是文本文件（可能是程序、图片或压缩包），不能作为书打开：") + shown;
    case core::BookFileProblem::None:
        break;
    }
    return {};
}

QByteArray ChangedMessage(const QString &path)
{
    return Gbk(u"这本书在读取时一直在变（可能正在下载或复制）：") + core::NameAsGbk(path)
           + Gbk(u"\n等它写完后再按“解 析”。");
}

} // namespace

ReaderState::ReaderState(ReaderView &view, QString dataRoot, QString settingsFile)
    : m_view(view), m_dataRoot(std::move(dataRoot)), m_settingsFile(std::move(settingsFile))
{
    ReadLayoutSettings();
}

void ReaderState::OpenBook()
{
    if (m_splitting)
        return;
    const QString path = m_view.PathText();
    if (path.isEmpty())
        return;
    if (const core::BookFileProblem problem = core::CheckBookFile(path); problem != core::BookFileProblem::None) {
        m_view.ShowMessage(ProblemMessage(problem, path));
        return;
    }
    // Opening the same book again keeps the reader's place in it.
    const bool sameBook = path == m_bookPath && m_page >= 0;
    const int keptPage = m_page;
    const qsizetype keptLine = sameBook ? StoredTopLine() : 0;
    if (!sameBook && !LeaveBook())
        return;

    m_splitting = true;
    const bool reopening = path == m_bookPath;
    const std::optional<QString> rule = reopening ? std::exchange(m_ruleToApply, std::nullopt) : std::nullopt;
    const std::optional<bool> merge = reopening ? std::exchange(m_mergeToApply, std::nullopt) : std::nullopt;
    core::SplitResult split = core::SplitBook(
        path, m_dataRoot,
        {.progress = [this](int done, int total) { return m_view.ReportSplitProgress(done, total); },
         .rule = rule,
         .mergeRepeated = merge});
    m_splitting = false;
    if (split.outcome == core::SplitOutcome::Stopped)
        return;
    if (split.outcome == core::SplitOutcome::Unreadable || split.outcome == core::SplitOutcome::Changed) {
        m_view.ShowMessage(split.outcome == core::SplitOutcome::Changed
                               ? ChangedMessage(path)
                               : ProblemMessage(core::BookFileProblem::Unreadable, path));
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
    m_rule = split.rule;
    m_mergeRepeated = split.mergeRepeated;
    m_fingerprint = std::move(split.fingerprint);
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
    m_view.SetCaption(Gbk(u"解析完成[") + m_bookName + ']');

    int page = 0;
    qsizetype line = 0;
    if (sameBook) {
        page = keptPage;
        line = keptLine;
    } else {
        const QByteArray key = RecordKey(m_bookName);
        const QByteArray record = core::ReadIniText(m_settingsFile, Gbk(keys::ReadingRecord), key);
        const int chapter = core::IntFromText(record);
        if (chapter >= 1 && chapter <= m_chapterCount) {
            page = PageOfChapter(chapter);
            line = core::IntFromText(core::ReadIniText(m_settingsFile, Gbk(keys::ReadingPlace), key));
        } else if (chapter == 0 && !record.isEmpty()) {
            line = core::IntFromText(core::ReadIniText(m_settingsFile, Gbk(keys::ReadingPlace), key));
        }
    }
    ShowPage(qBound(0, page, PageCount() - 1));
    if (line > 0 && m_page >= 0)
        m_view.ScrollToOffset(m_shown.FromStored(line));
    if (!sameBook)
        RememberRecent(path);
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
    const QByteArray text = core::UpToZero(core::ReadCacheFile(m_bookDir + PageFile(page))).toByteArray();
    m_shown = core::ShowText(text, DisplayOptionsNow());
    m_view.SetChapterText(m_shown.text);
    m_view.SetCaption(m_bookName + '[' + m_view.CellText(page, 1) + ']');
    m_view.SelectRow(page);
    m_page = page;
    m_currentChapter = chapter;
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
    const QByteArray last = core::ReadIniText(m_settingsFile, Gbk(keys::ReadingRecord), Gbk(keys::LastBook));
    if (last.isEmpty())
        return;
    m_view.SetPathText(core::FromGbk(last));
    OpenBook();
}

bool ReaderState::ConfirmClose()
{
    if (m_bookName.isEmpty() || m_page < 0)
        return true;
    switch (m_view.AskYesNoCancel(CloseQuestion(m_bookName))) {
    case ReaderView::Answer::No:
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
    const bool written = core::WriteIniValues(
        m_settingsFile,
        {{record, Gbk(keys::LastBook), core::ToGbk(m_bookPath)},
         {record, key, core::DecimalText(m_currentChapter)},
         {Gbk(keys::ReadingPlace), key, core::DecimalText(StoredTopLine())}},
        &error);
    if (!written)
        m_view.ShowMessage(error == core::IniWriteError::Locked ? RecordLockedMessage() : RecordFailedMessage());
    return written;
}

QStringList ReaderState::RecentPaths() const
{
    const core::IniDocument settings(core::ReadFileBytes(m_settingsFile));
    QStringList paths;
    for (int k = 1; k <= RecentBookLimit; ++k) {
        const QByteArray path = settings.Value(Gbk(keys::RecentBooks), QByteArray::number(k)).value_or(QByteArray());
        if (!path.isEmpty() && !paths.contains(core::FromGbk(path)))
            paths.append(core::FromGbk(path));
    }
    return paths;
}

void ReaderState::WriteRecent(const QStringList &paths)
{
    QList<core::IniEntry> entries;
    for (int k = 1; k <= RecentBookLimit; ++k) {
        const QByteArray path = k <= paths.size() ? core::ToGbk(paths[k - 1]) : QByteArray();
        entries.append({Gbk(keys::RecentBooks), QByteArray::number(k), path});
    }
    // The list is a convenience: a settings file that cannot be written keeps its old list.
    core::WriteIniValues(m_settingsFile, entries);
}

void ReaderState::RememberRecent(const QString &path)
{
    // A path that GBK cannot give back would name another file when read again.
    if (core::HoldsRawBytes(path) || path.contains(u'\n') || path.contains(u'\r'))
        return;
    QStringList paths = RecentPaths();
    paths.removeAll(path);
    paths.prepend(path);
    WriteRecent(paths.mid(0, RecentBookLimit));
}

QList<RecentBook> ReaderState::RecentBooks() const
{
    const core::IniDocument settings(core::ReadFileBytes(m_settingsFile));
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
            const QString index = core::BookIndexFileOf(core::BookDirOf(m_dataRoot, name), name);
            const QByteArray title = core::ReadIniText(index, "Data", Gbk(u"章节_") + QByteArray::number(chapter));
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
        const QByteArray question = ProblemMessage(core::BookFileProblem::Missing, path)
                                    + Gbk(u"\n要把它从最近阅读的列表中去掉吗？");
        if (m_view.AskYesNoCancel(question) == ReaderView::Answer::Yes)
            ForgetRecentBook(path);
        return;
    }
    m_view.SetPathText(path);
    OpenBook();
}

void ReaderState::ForgetRecentBook(const QString &path)
{
    QStringList paths = RecentPaths();
    paths.removeAll(path);
    WriteRecent(paths);
}

void ReaderState::ApplyHeadingRule(const QString &rule, bool mergeRepeated)
{
    if (m_splitting || m_bookName.isEmpty())
        return;
    m_ruleToApply = rule;
    m_mergeToApply = mergeRepeated;
    m_view.SetPathText(m_bookPath);
    OpenBook();
    m_ruleToApply.reset();
    m_mergeToApply.reset();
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
    m_hits.clear();
    m_currentHit = -1;
    m_searchPage = -1;
    m_query = query;
    if (const QString why = core::QueryError(query); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    if (m_bookName.isEmpty() || query.text.isEmpty())
        return false;
    if (m_pages.PageCount() != PageCount()) {
        core::SplitResult split;
        split.chapterCount = m_chapterCount;
        split.chapterSizes = m_chapterSizes;
        split.frontMatterFile = m_frontMatterFile;
        m_pages = core::LayOutPages(m_bookPath, split);
        if (m_pages.PageCount() != PageCount()) {
            m_pages = {};
            return false;
        }
    }
    // The query is typed in the script shown; the book is searched in its own.
    if (m_script != Script::AsStored && !m_query.regex) {
        const core::ScriptConverter back(m_script == Script::ToTraditional
                                             ? core::ScriptConverter::Direction::TraditionalToSimplified
                                             : core::ScriptConverter::Direction::SimplifiedToTraditional);
        m_query.text = back.Convert(m_query.text);
    }
    m_searchPage = 0;
    return true;
}

QList<core::PageHits> ReaderState::ContinueSearch(int milliseconds)
{
    QList<core::PageHits> found;
    QElapsedTimer clock;
    clock.start();
    while (SearchRunning() && clock.elapsed() < milliseconds) {
        const int page = m_searchPage++;
        QList<core::TextHit> hits = core::FindInText(m_pages.Page(page), m_query);
        if (hits.isEmpty())
            continue;
        for (const core::TextHit &hit : hits)
            m_hits.append({page, hit});
        found.append(core::PageHits{page, std::move(hits)});
    }
    return found;
}

void ReaderState::StopSearch()
{
    m_pages = {};
    m_searchPage = -1;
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
        const qsizetype top = StoredTopLine();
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
        const qsizetype top = StoredTopLine();
        k = int(m_hits.size()) - 1;
        while (k >= 0 && (m_hits[k].page > m_page || (m_hits[k].page == m_page && m_hits[k].hit.start >= top)))
            --k;
    }
    ShowHit(k >= 0 ? k : int(m_hits.size()) - 1);
}

QByteArrayView ReaderState::PageText(int page) const
{
    return page >= 0 && page < m_pages.PageCount() ? m_pages.Page(page) : QByteArrayView();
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

qsizetype ReaderState::StoredTopLine() const
{
    return m_shown.ToStored(m_view.TopLineOffset());
}

void ReaderState::ReadReflowSetting()
{
    const QByteArray value = core::ReadIniText(m_settingsFile, Gbk(keys::Reflow), RecordKey(m_bookName));
    m_reflow = value == Gbk(u"开") ? Reflow::On : value == Gbk(u"关") ? Reflow::Off : Reflow::Auto;
    // The first pages tell whether the book is hard-wrapped.
    QByteArray sample;
    for (int page = 0; page < PageCount() && sample.size() < 64 * 1024; ++page)
        sample += core::ReadCacheFile(m_bookDir + PageFile(page)).left(64 * 1024);
    m_looksHardWrapped = core::LooksHardWrapped(sample);
}

void ReaderState::SetReflow(Reflow reflow)
{
    if (m_bookName.isEmpty())
        return;
    const QByteArray value = reflow == Reflow::On ? Gbk(u"开") : reflow == Reflow::Off ? Gbk(u"关") : QByteArray();
    // A setting of the reader's comfort: a file that cannot be written keeps the old one.
    core::WriteIniText(m_settingsFile, Gbk(keys::Reflow), RecordKey(m_bookName), value);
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
    const QByteArray script = core::ReadIniText(m_settingsFile, Gbk(keys::Script), key);
    m_script = script == "s2t" ? Script::ToTraditional : script == "t2s" ? Script::ToSimplified : Script::AsStored;
    m_converter.reset();
    if (m_script != Script::AsStored) {
        m_converter = std::make_unique<core::ScriptConverter>(m_script == Script::ToTraditional
                                                                  ? core::ScriptConverter::Direction::SimplifiedToTraditional
                                                                  : core::ScriptConverter::Direction::TraditionalToSimplified);
    }
    m_hideRepeated = core::ReadIniText(m_settingsFile, Gbk(keys::HideRepeated), key) == Gbk(u"开");
    ReadLayoutSettings();
}

void ReaderState::ReadLayoutSettings()
{
    const auto number = [this](const keys::Key &setting, int maximum) {
        const QByteArray text = core::ReadIniText(m_settingsFile, Gbk(setting.section), Gbk(setting.name), Gbk(setting.fallback));
        return core::SettingInt(text, core::IntFromText(Gbk(setting.fallback)), 0, maximum);
    };
    m_paragraphGap = number(keys::LayoutParagraphGap, 3);
    m_indent = number(keys::LayoutIndent, 4);
}

void ReaderState::SetParagraphLayout(int paragraphGap, int indent)
{
    m_paragraphGap = qBound(0, paragraphGap, 3);
    m_indent = qBound(0, indent, 4);
    const auto entry = [](const keys::Key &key, int value) {
        return core::IniEntry{Gbk(key.section), Gbk(key.name), core::DecimalText(value)};
    };
    core::WriteIniValues(m_settingsFile, {entry(keys::LayoutParagraphGap, m_paragraphGap), entry(keys::LayoutIndent, m_indent)});
    ReshowKeepingLine();
}

void ReaderState::SetScript(Script script)
{
    if (m_bookName.isEmpty())
        return;
    const QByteArray value = script == Script::ToTraditional ? QByteArray("s2t")
                             : script == Script::ToSimplified ? QByteArray("t2s")
                                                              : QByteArray();
    core::WriteIniText(m_settingsFile, Gbk(keys::Script), RecordKey(m_bookName), value);
    ReadDisplaySettings();
    SetTitleCells();
    ReshowKeepingLine();
}

void ReaderState::SetHideRepeated(bool hide)
{
    if (m_bookName.isEmpty())
        return;
    core::WriteIniText(m_settingsFile, Gbk(keys::HideRepeated), RecordKey(m_bookName), hide ? Gbk(u"开") : QByteArray());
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
    return Gbk(u"章节缓存未能全部写入（") + reason + Gbk(u"），部分章节会显示为空；") + remedy
           + Gbk(u"再按“解 析”即可重新生成。");
}

QByteArray ReaderState::NoHeadingsMessage()
{
    return Gbk(u"这本书里没有找到章节标题（如“第一章 开始”这样的行），全书作为一页“卷首”显示。");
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
