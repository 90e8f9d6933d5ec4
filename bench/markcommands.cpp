/*
 * Runs the bench's commands on a book's marks. Each command splits the book into the data root,
 * opens the marks database there over that split, and then adds a mark, prints the marks or times
 * their loading. SplitForMarks and OpenMarks are the two shared first steps and print their own
 * errors, so a command only returns 1 when one of them fails. A BookMarks works on the MarkStore
 * it is given, so the store is declared first and outlives it.
 */
#include "markcommands.h"

#include "headlessview.h"

#include "core/booksplitter.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "reader/bookmarks.h"
#include "reader/markscontroller.h"
#include "reader/markstore.h"
#include "reader/readerstate.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct OpenedMarks
{
    core::SplitResult split;
    QList<QByteArray> titles;
};

// Makes dataRoot if it is not there, and gives nullopt both for an unreadable book and for a split
// whose cache is incomplete, since the marks are opened over the cached files.
std::optional<OpenedMarks> SplitForMarks(const QString &book, const QString &dataRoot)
{
    QDir().mkpath(dataRoot);
    OpenedMarks opened;
    opened.split = core::SplitBook(book, dataRoot);
    opened.titles = opened.split.titles;
    if (!opened.split.CacheComplete() || opened.split.outcome == core::SplitOutcome::Unreadable) {
        std::fprintf(stderr, "moyexuan-bench: cannot open %s as a book\n", qPrintable(book));
        return std::nullopt;
    }
    return opened;
}

// Describes one split in two ways: identity says which book it is, cached says which files hold
// its text. The store must be the one marks was built on, because a failure is explained from its
// status.
bool OpenMarks(reader::BookMarks &marks, const reader::MarkStore &store, const OpenedMarks &opened, const QString &book)
{
    const reader::BookIdentity identity{reader::FilePrintOf(opened.split.fingerprint), book, opened.split.bookName};
    const reader::CachedBook cached{opened.split.bookDir, opened.split.frontMatterFile, opened.split.chapterFiles,
                                    opened.split.fingerprint, opened.split.chapterSizes};
    if (marks.Open(identity, cached))
        return true;
    std::fprintf(stderr, "moyexuan-bench: the marks database cannot be used %s\n", qPrintable(core::FromGbk(reader::StoreStatusMessage(store.Status(), QString()))));
    return false;
}

// Matches exact lower-case words; anything else, an empty string included, gives a bookmark and no
// error.
reader::MarkKind KindOf(const QString &kind)
{
    if (kind == u"highlight"_s)
        return reader::MarkKind::Highlight;
    if (kind == u"note"_s)
        return reader::MarkKind::Note;
    return reader::MarkKind::Bookmark;
}

// The window's part, over a view that draws nothing: the book opened with its marks (the
// database opened, the marks read and placed), then every page shown with its marks drawn.
void WindowMarks(const QString &book, const QString &dataRoot)
{
    HeadlessView view;
    reader::ReaderState state(view, core::WithSeparator(dataRoot), core::SettingsFileOf(core::WithSeparator(dataRoot)));
    reader::MarksController marks(state, view, dataRoot);
    QElapsedTimer clock;
    qint64 drawn = 0;
    // Set before OpenBook so that the first page is timed too. Each call overwrites drawn, so its
    // value has to be picked up before the next page is shown.
    state.SetPageShownHook([&] {
        clock.restart();
        marks.PageShown();
        drawn = clock.nsecsElapsed();
    });
    view.SetPathText(book);
    QElapsedTimer open;
    open.start();
    state.OpenBook();
    const double opened = double(open.nsecsElapsed()) / 1e6;
    const double first = double(drawn) / 1e6;
    qint64 total = 0;
    qint64 most = 0;
    // Starts at 1 because OpenBook has already shown a page: a book of 5 pages gets 4 turns.
    for (int page = 1; page < state.PageCount(); ++page) {
        state.NextChapter();
        total += drawn;
        most = std::max(most, drawn);
    }
    // The first page is not in total, so 5 pages divide by 4. The lower bound of 1 avoids a
    // division by zero for a single page.
    const int pages = std::max(state.PageCount() - 1, 1);
    std::printf("marks-load: the reader's open %.1f ms, its marks opened and the first page drawn in %.1f ms;"
                " %lld marks, each later page's marks drawn in %.3f ms (at most %.3f ms)\n",
                opened, first, static_cast<long long>(marks.Entries().size()), double(total) / pages / 1e6,
                double(most) / 1e6);
}

} // namespace

int MarkCommand(const QString &book, const QString &dataRoot, int chapter, qint64 offset, qint64 length,
                const QString &note, const QString &kind)
{
    const std::optional<OpenedMarks> opened = SplitForMarks(book, dataRoot);
    if (!opened)
        return 1;
    // Chapter 0 is the front matter, so a book of 12 chapters takes 0 to 12 and refuses 13. The
    // offset is not checked here; a place without text shows as a missing id from Add.
    if (chapter < 0 || chapter > opened->split.chapterCount) {
        std::fprintf(stderr, "moyexuan-bench: the book has chapters 0 to %d\n", opened->split.chapterCount);
        return 1;
    }
    reader::MarkStore store(core::WithSeparator(dataRoot) + reader::MarkStore::FileName());
    reader::BookMarks marks(store);
    if (!OpenMarks(marks, store, *opened, book))
        return 1;
    const std::optional<qint64> id = marks.Add(KindOf(kind), {chapter, offset}, length, core::ToGbk(note));
    if (!id) {
        std::fprintf(stderr, "moyexuan-bench: the mark could not be stored (no text of chapter %d at offset %lld, or the "
                             "database refused it)\n", chapter, static_cast<long long>(offset));
        return 1;
    }
    std::printf("mark %lld added\n", static_cast<long long>(*id));
    return 0;
}

int NotesCommand(const QString &book, const QString &dataRoot, bool markdown)
{
    const std::optional<OpenedMarks> opened = SplitForMarks(book, dataRoot);
    if (!opened)
        return 1;
    reader::MarkStore store(core::WithSeparator(dataRoot) + reader::MarkStore::FileName());
    reader::BookMarks marks(store);
    if (!OpenMarks(marks, store, *opened, book))
        return 1;
    const QByteArray out = markdown ? marks.Markdown(opened->split.bookName, opened->titles) : marks.Listing();
    // Written by its size, so a zero byte in the output would not cut it short.
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

int MarksLoadCommand(const QString &book, const QString &dataRoot, int count)
{
    const std::optional<OpenedMarks> opened = SplitForMarks(book, dataRoot);
    if (!opened)
        return 1;
    const QString file = core::WithSeparator(dataRoot) + reader::MarkStore::FileName();
    {
        // The objects that fill the database end with this block, so the timed opening below
        // builds its own from the file and cannot reuse marks held in memory.
        reader::MarkStore store(file);
        reader::BookMarks marks(store);
        if (!OpenMarks(marks, store, *opened, book))
            return 1;
        // Keeps the modulo below from dividing by zero when the split has no chapters.
        const int chapters = std::max(opened->split.chapterCount, 1);
        // Counts on from the marks already stored, so a book that has count or more gets none. The
        // marks go round the chapters: with 3 chapters, k = 0 to 4 land in 1, 2, 3, 1, 2.
        for (int k = int(marks.Marks().size()); k < count; ++k)
            marks.Add(reader::MarkKind::Note, {1 + k % chapters, 0}, 0, core::Gbk(u"笔记"));
    }
    QElapsedTimer clock;
    // Started before the store is built, so the time covers opening the database as well as
    // placing the marks; the split was made earlier and is not counted.
    clock.start();
    reader::MarkStore store(file);
    reader::BookMarks marks(store);
    if (!OpenMarks(marks, store, *opened, book))
        return 1;
    const double placed = double(clock.nsecsElapsed()) / 1e6;
    std::printf("marks-load: %lld marks loaded in %.1f ms (the split they were placed under)\n",
                static_cast<long long>(marks.Marks().size()), placed);
    WindowMarks(book, dataRoot);
    // The same marks found again by their text, as after the book or its split changed.
    reader::MarkStore again(file);
    reader::BookMarks moved(again);
    clock.restart();
    // Only the fingerprint differs from the real split. The identity below keeps the true one, so
    // the book is still the same while its split looks changed.
    reader::CachedBook cached{opened->split.bookDir, opened->split.frontMatterFile, opened->split.chapterFiles,
                              "changed", opened->split.chapterSizes};
    moved.Open({reader::FilePrintOf(opened->split.fingerprint), book, opened->split.bookName}, cached);
    std::printf("marks-load: %lld marks found again by their text in %.1f ms\n",
                static_cast<long long>(moved.Marks().size()), double(clock.nsecsElapsed()) / 1e6);
    return 0;
}
