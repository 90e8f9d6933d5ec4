#pragma once

#include "searchworker.h"

#include "core/booksearch.h"
#include "core/booksplitter.h"
#include "core/pagelayout.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace reader {

// A book as its split left it, and the arithmetic of its pages; nothing of what is shown.
//
// A book's pages are its front matter (the text before its first heading), when it has one,
// then its chapters; chapters keep their numbers 1..n. A front matter that holds nothing but
// the lines of the volumes chapter 1 opens (and blanks) is no page: those lines are shown at
// the top of chapter 1, and its file stays in the cache as it is. A volume's lines stand at
// the end of the page before the chapter they open; they are shown at the top of that
// chapter when the page before ends in them.
//
// A page's text is its cache file's bytes up to a zero byte. The book was opened on the sizes
// its split recorded: a file whose size is not the one written (changed or removed since) is
// written again by splitting the book once more; when the book itself changed, or its cache
// could not be written whole, the pages come from the book's own bytes, and a book that
// changed again since has empty pages.
class OpenedBook
{
public:
    // No book.
    OpenedBook() = default;
    // The book at bookPath split into dataRoot's cache as split says.
    OpenedBook(QString bookPath, QString dataRoot, core::SplitResult split);

    bool IsOpen() const { return !m_split.bookName.isEmpty(); }
    const QString &Path() const { return m_path; }
    const QByteArray &Name() const { return m_split.bookName; }
    const QString &Dir() const { return m_split.bookDir; }
    const QList<QByteArray> &Titles() const { return m_split.titles; }
    const core::ChapterFiles &ChapterFiles() const { return m_split.chapterFiles; }
    const QString &FrontMatterFile() const { return m_split.frontMatterFile; }
    const QList<qint64> &ChapterSizes() const { return m_split.chapterSizes; }
    const QList<core::VolumeMark> &Volumes() const { return m_split.volumes; }
    // How it was split: the heading rule (empty: the default rules), merging, named headings
    // and the reader's encoding (empty: judged by its start).
    const QString &Rule() const { return m_split.rule; }
    bool MergesRepeatedHeadings() const { return m_split.mergeRepeated; }
    bool TakesNamedHeadings() const { return m_split.namedHeadings; }
    const QString &ChosenEncoding() const { return m_split.chosenEncoding; }
    // Names the book's bytes and how they were split; empty when the cache is not complete.
    const QByteArray &Fingerprint() const { return m_split.fingerprint; }
    bool CacheComplete() const { return m_cacheComplete; }
    // Whether the book's first pages read as hard-wrapped, judged when it was opened.
    bool LooksHardWrapped() const { return m_looksHardWrapped; }

    int ChapterCount() const { return m_split.chapterCount; }
    bool HasFrontMatter() const { return !m_split.frontMatterFile.isEmpty() && m_frontMatterSkipped == 0; }
    int PageCount() const { return ChapterCount() + (HasFrontMatter() ? 1 : 0); }
    int PageOfChapter(int chapter) const { return chapter - (HasFrontMatter() ? 0 : 1); }
    int ChapterOfPage(int page) const { return page + (HasFrontMatter() ? 0 : 1); }
    // The page's row title: the chapter's, or "卷首"; empty for no such page.
    QByteArray PageTitle(int page) const;
    // Where the pages lie in the book's text; no pages while the chapters' sizes are unknown.
    core::PageLayout Layout() const;

    // The page's text as split (see the class comment); empty for no such page.
    QByteArray StoredPageText(int page);
    // Bytes [from, from + size) of it, fewer where it ends first, read without the rest.
    QByteArray StoredPageRange(int page, qint64 from, qsizetype size);
    // Reads pages as StoredPageText does without changing the book, on any thread; one
    // reader for one thread.
    SearchWorker::PageReader PageReader() const;
    // The same for pages asked for in order (a search): from the book itself, read straight
    // through, where the book's text is its bytes as the cache holds them
    // (core::BookPageStream); else as PageReader. A page's bytes are valid until the next call.
    SearchWorker::PageReader PageStream() const;
    // The book's pages read from the book itself; nothing when it cannot be read or changed.
    const core::BookPages &PagesFromBook();
    // The book's whole text, as split (GBK); empty when it cannot be read.
    QByteArray Text() const;

    // The size of a page's text as split.
    qint64 PageSize(int page) const;
    // A place (page, byte offset of its cache file) as an offset in the book's whole text (the
    // pages in order), and back; an offset past the end is the last page's end.
    qint64 TextOffsetOf(int page, qsizetype line) const;
    std::pair<int, qsizetype> PlaceAtTextOffset(qint64 offset) const;

    // Where the lines of the volume the next page opens begin at the end of the page's text
    // (blanks after them included); the text's size when none stands there.
    qsizetype VolumeTailStart(int page, const QByteArray &text) const;
    // The lines of the volumes the page's chapter opens, each with the text's line end, when
    // they are shown at its top; empty otherwise.
    QByteArray VolumeLinesOf(int page, const QByteArray &text);
    // The titles of the volumes a page opens.
    QList<QByteArray> VolumesOpening(int page) const;
    // Per page, the titles of the volumes it opens.
    SearchWorker::Openings VolumeOpenings() const;
    // The rows the volumes group: the row of the first page of each, and its title.
    QList<std::pair<int, QByteArray>> VolumeRows() const;

    // The lines left out when repeated lines are hidden: kept with the cache, else found.
    const QSet<QByteArray> &RepeatedLines();

    // The chapter numbers the headings give (第N章, 第N回): the first page that carries the
    // number, -1 when none does; and the smallest and largest number. Where no heading
    // carries a number, the numbers are the chapters' own.
    int PageOfChapterNumber(qint64 number) const;
    std::pair<qint64, qint64> ChapterNumberRange() const;

    // The name of a page's cache file in the book's folder.
    QString PageFile(int page) const;

private:
    // Splits the book once more to write again what is not as its split wrote it.
    void MendCache();
    // The size of the front matter when it holds nothing but chapter 1's volume lines and
    // blanks, else 0.
    qint64 VolumeOnlyFrontMatter() const;
    QList<qint64> HeadingNumbers() const;

    QString m_path;
    QString m_dataRoot;
    core::SplitResult m_split;
    bool m_cacheComplete = true;
    // The bytes of a front matter that is no page (volume lines alone); 0 when it is one.
    qint64 m_frontMatterSkipped = 0;
    bool m_looksHardWrapped = false;
    core::BookPages m_bookPages;  // the pages read from the book, when needed
    std::optional<QSet<QByteArray>> m_repeated;  // found when first needed
};

} // namespace reader
