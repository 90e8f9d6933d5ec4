#include "openedbook.h"

#include "readingrecord.h"

#include "core/bookfile.h"
#include "core/bookpagestream.h"
#include "core/booktext.h"
#include "core/fileio.h"
#include "core/headingnumber.h"
#include "core/codepage.h"
#include "core/reflow.h"
#include "core/repeatedlinesfile.h"
#include "core/tableofcontents.h"

#include <algorithm>
#include <memory>

namespace reader {

OpenedBook::OpenedBook(QString bookPath, QString dataRoot, core::SplitResult split)
    : m_path(std::move(bookPath)), m_dataRoot(std::move(dataRoot)), m_split(std::move(split))
{
    m_cacheComplete = m_split.CacheComplete();
    m_frontMatterSkipped = VolumeOnlyFrontMatter();
    // The first pages tell whether the book is hard-wrapped.
    // Only their first bytes are read: a chapter of any length opens at once.
    m_looksHardWrapped = core::BookLooksHardWrapped(
        PageCount(), [this](int page) { return StoredPageRange(page, 0, core::HardWrapSampleBytes); });
}

QByteArray OpenedBook::PageTitle(int page) const
{
    if (page < 0 || page >= PageCount())
        return {};
    const int chapter = ChapterOfPage(page);
    return chapter == 0 ? ReadingRecord::FrontMatterTitle() : Titles().value(chapter - 1);
}

core::PageLayout OpenedBook::Layout() const
{
    return ChapterSizes().size() == ChapterCount() ? core::PageLayout{HasFrontMatter(), ChapterSizes()}
                                                   : core::PageLayout();
}

QString OpenedBook::PageFile(int page) const
{
    const int chapter = ChapterOfPage(page);
    return chapter == 0 ? FrontMatterFile() : ChapterFiles().value(chapter - 1);
}

QByteArray OpenedBook::StoredPageText(int page)
{
    if (page < 0 || page >= PageCount())
        return {};
    if (m_cacheComplete) {
        QByteArray bytes = core::ReadCacheFile(Dir() + PageFile(page));
        if (bytes.size() != PageSize(page)) {
            MendCache();
            if (m_cacheComplete)
                bytes = core::ReadCacheFile(Dir() + PageFile(page));
        }
        if (m_cacheComplete)
            return core::UpToZero(bytes).toByteArray();
    }
    const core::BookPages &pages = PagesFromBook();
    // A book that changed again since its split has no pages: the page shows empty, as the
    // message about the cache says it may.
    return page < pages.PageCount() ? pages.Page(page).toByteArray() : QByteArray();
}

QByteArray OpenedBook::StoredPageRange(int page, qint64 from, qsizetype size)
{
    if (page < 0 || page >= PageCount())
        return {};
    if (m_cacheComplete) {
        qint64 fileSize = -1;
        QByteArray bytes = core::ReadCacheRange(Dir() + PageFile(page), from, size, &fileSize);
        if (fileSize != PageSize(page)) {
            MendCache();
            if (m_cacheComplete)
                bytes = core::ReadCacheRange(Dir() + PageFile(page), from, size);
        }
        // The text ends at a zero byte, as a whole page's does.
        if (m_cacheComplete)
            return core::UpToZero(bytes).toByteArray();
    }
    const core::BookPages &pages = PagesFromBook();
    if (page >= pages.PageCount())
        return {};
    const QByteArrayView text = pages.Page(page);
    return text.sliced(qBound<qint64>(0, from, text.size())).first(qMin<qint64>(size, qMax<qint64>(0, text.size() - from))).toByteArray();
}

const core::BookPages &OpenedBook::PagesFromBook()
{
    if (m_bookPages.PageCount() != PageCount())
        m_bookPages = core::LayOutPages(m_path, Layout(), core::EncodingNamed(ChosenEncoding()));
    return m_bookPages;
}

SearchWorker::PageReader OpenedBook::PageReader() const
{
    if (!m_cacheComplete) {
        auto book = std::make_shared<std::optional<core::BookPages>>();
        if (m_bookPages.PageCount() == PageCount())
            *book = m_bookPages;
        return [bookPath = m_path, layout = Layout(), encoding = core::EncodingNamed(ChosenEncoding()), book](int page) {
            if (!*book)
                *book = core::LayOutPages(bookPath, layout, encoding);
            return page < (*book)->PageCount() ? (*book)->Page(page).toByteArray() : QByteArray();
        };
    }
    QStringList files;
    QList<qint64> sizes;
    for (int page = 0; page < PageCount(); ++page) {
        files.append(PageFile(page));
        sizes.append(PageSize(page));
    }
    // The reader runs on another thread than the book, so it cannot mend the cache as
    // StoredPageText does (that changes the book); the book's bytes are the same text.
    auto book = std::make_shared<std::optional<core::BookPages>>();
    return [dir = Dir(), files = std::move(files), sizes = std::move(sizes), bookPath = m_path, layout = Layout(),
            encoding = core::EncodingNamed(ChosenEncoding()), book](int page) {
        QByteArray bytes = core::ReadCacheFile(dir + files.value(page));
        if (bytes.size() == sizes.value(page, -1))
            return core::UpToZero(bytes).toByteArray();
        if (!*book)
            *book = core::LayOutPages(bookPath, layout, encoding);
        // A book changed again since its split has no pages: the page is empty, as shown.
        return page < (*book)->PageCount() ? (*book)->Page(page).toByteArray() : QByteArray();
    };
}

SearchWorker::PageReader OpenedBook::PageStream() const
{
    SearchWorker::PageReader fromCache = PageReader();
    // Only a book judged by its start can be GBK as it stands; one read in a chosen encoding
    // is read from its cache.
    if (!m_cacheComplete || !ChosenEncoding().isEmpty() || m_split.signature.isEmpty())
        return fromCache;
    QList<qint64> sizes;
    sizes.reserve(PageCount());
    for (int page = 0; page < PageCount(); ++page)
        sizes.append(PageSize(page));
    // A front matter that is no page stands before the first page; without a front matter
    // file, the pages start the text.
    const qint64 skipped = HasFrontMatter() ? 0 : m_frontMatterSkipped;
    auto stream = std::make_shared<std::unique_ptr<core::BookPageStream>>();
    return [=, bookPath = m_path, signature = m_split.signature, fromCache = std::move(fromCache)](int page) {
        // Made on the thread that reads, at its first page.
        if (!*stream)
            *stream = std::make_unique<core::BookPageStream>(bookPath, signature, sizes, skipped);
        if (std::optional<QByteArray> bytes = (*stream)->Page(page))
            return *std::move(bytes);
        return fromCache(page);
    };
}

QByteArray OpenedBook::Text() const
{
    const core::BookBytes book = core::ReadBook(m_path);
    if (!book.readable)
        return {};
    // A GBK book's text shares the bytes read, which go with this call: it is copied.
    QByteArray text = core::DecodeBookText(book.bytes).text;
    text.detach();
    return text;
}

// The book was opened on the sizes its split recorded, without a look at every cache file;
// a file whose size is not the one written was changed or removed since. The split then
// looks at every file and writes again what is not as it wrote it.
void OpenedBook::MendCache()
{
    core::SplitResult split = core::SplitBook(m_path, m_dataRoot, {.rule = Rule(), .mergeRepeated = MergesRepeatedHeadings()});
    if (split.outcome != core::SplitOutcome::Done || split.titles != Titles() || split.frontMatterFile != FrontMatterFile()) {
        // The book itself changed since it was opened: its pages come from the book.
        m_cacheComplete = false;
        m_bookPages = {};
        return;
    }
    m_split.chapterSizes = std::move(split.chapterSizes);
    m_split.frontMatterSize = split.frontMatterSize;
}

qint64 OpenedBook::PageSize(int page) const
{
    const int chapter = ChapterOfPage(page);
    if (chapter >= 1)
        return qMax<qint64>(0, ChapterSizes().value(chapter - 1));
    return HasFrontMatter() ? m_split.frontMatterSize : 0;
}

qint64 OpenedBook::TextOffsetOf(int page, qsizetype line) const
{
    // A front matter that is no page still counts, so that a place keeps its spot in the text
    // when another split makes it a page.
    qint64 at = m_frontMatterSkipped;
    for (int before = 0; before < page && before < PageCount(); ++before)
        at += PageSize(before);
    return at + line;
}

std::pair<int, qsizetype> OpenedBook::PlaceAtTextOffset(qint64 offset) const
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

qint64 OpenedBook::VolumeOnlyFrontMatter() const
{
    QList<QByteArray> titles;
    for (const core::VolumeMark &volume : Volumes()) {
        if (volume.chapter == 0)
            titles.append(volume.title);
    }
    // A cache that could not be written whole may hold another text: its front matter stays.
    if (FrontMatterFile().isEmpty() || titles.isEmpty() || !m_cacheComplete)
        return 0;
    const QByteArray bytes = core::ReadCacheFile(Dir() + FrontMatterFile());
    const QByteArrayView text = core::UpToZero(bytes);
    const qsizetype start = core::VolumeLinesStart(text, titles);
    return start < text.size() && core::IsBlankText(text.first(start)) ? bytes.size() : 0;
}

QList<QByteArray> OpenedBook::VolumesOpening(int page) const
{
    QList<QByteArray> titles;
    for (const core::VolumeMark &volume : Volumes()) {
        // Chapter 1 is page 0 when the front matter holds its volume's lines alone.
        if (PageOfChapter(volume.chapter + 1) == page)
            titles.append(volume.title);
    }
    return titles;
}

qsizetype OpenedBook::VolumeTailStart(int page, const QByteArray &text) const
{
    const QList<QByteArray> titles = page + 1 < PageCount() ? VolumesOpening(page + 1) : QList<QByteArray>();
    return titles.isEmpty() ? text.size() : core::VolumeLinesStart(text, titles);
}

QByteArray OpenedBook::VolumeLinesOf(int page, const QByteArray &text)
{
    const QList<QByteArray> titles = ChapterOfPage(page) > 0 ? VolumesOpening(page) : QList<QByteArray>();
    if (titles.isEmpty())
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
    const QByteArray lineEnd = text.contains("\r\n")                         ? QByteArray("\r\n")
                               : text.contains('\n') || !text.contains('\r') ? QByteArray("\n")
                                                                              : QByteArray("\r");
    QByteArray lines;
    for (const QByteArray &title : titles)
        lines += title + lineEnd;
    return lines + lineEnd;
}

SearchWorker::Openings OpenedBook::VolumeOpenings() const
{
    SearchWorker::Openings openings(PageCount());
    for (const core::VolumeMark &volume : Volumes()) {
        const int page = PageOfChapter(volume.chapter + 1);
        if (page >= 0 && page < PageCount())
            openings[page].append(volume.title);
    }
    return openings;
}

QList<std::pair<int, QByteArray>> OpenedBook::VolumeRows() const
{
    QList<std::pair<int, QByteArray>> rows;
    for (const core::VolumeMark &volume : Volumes())
        rows.append({PageOfChapter(volume.chapter + 1), volume.title});
    return rows;
}

const QSet<QByteArray> &OpenedBook::RepeatedLines()
{
    if (!m_repeated) {
        QStringList files;
        for (int page = 0; page < PageCount(); ++page)
            files.append(PageFile(page));
        m_repeated = core::RepeatedLinesOfBook(Dir(), files, Fingerprint());
    }
    return *m_repeated;
}

QList<qint64> OpenedBook::HeadingNumbers() const
{
    QList<qint64> numbers;
    bool any = false;
    for (const QByteArray &title : Titles()) {
        numbers.append(core::NumberOfHeading(core::FromGbk(title)).number);
        any = any || numbers.back() >= 0;
    }
    if (!any) {
        for (int k = 0; k < numbers.size(); ++k)
            numbers[k] = k + 1;
    }
    return numbers;
}

int OpenedBook::PageOfChapterNumber(qint64 number) const
{
    const int chapter = int(HeadingNumbers().indexOf(number)) + 1;
    return chapter >= 1 ? PageOfChapter(chapter) : -1;
}

std::pair<qint64, qint64> OpenedBook::ChapterNumberRange() const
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

} // namespace reader
