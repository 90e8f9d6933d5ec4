#include "markcommands.h"

#include "core/booksplitter.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "reader/bookmarks.h"
#include "reader/markstore.h"

#include <QDir>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct OpenedMarks
{
    core::SplitResult split;
    QList<QByteArray> titles;
};

std::optional<OpenedMarks> SplitForMarks(const QString &book, const QString &dataRoot)
{
    QDir().mkpath(dataRoot);
    OpenedMarks opened;
    opened.split = core::SplitBook(book, dataRoot, opened.titles);
    if (opened.split.unreadable || opened.split.changed || !opened.split.cacheComplete) {
        std::fprintf(stderr, "moyexuan-bench: cannot open %s as a book\n", qPrintable(book));
        return std::nullopt;
    }
    return opened;
}

bool OpenMarks(reader::BookMarks &marks, const reader::MarkStore &store, const OpenedMarks &opened, const QString &book)
{
    const reader::BookIdentity identity{reader::FilePrintOf(opened.split.fingerprint), book, opened.split.bookName};
    const reader::CachedBook cached{opened.split.bookDir, opened.split.frontMatterFile, opened.split.chapterFiles,
                                    opened.split.fingerprint};
    if (marks.Open(identity, cached))
        return true;
    std::fprintf(stderr, "moyexuan-bench: the marks database cannot be used %s\n", qPrintable(core::FromGbk(reader::StoreStatusMessage(store.Status(), QString()))));
    return false;
}

reader::MarkKind KindOf(const QString &kind)
{
    if (kind == u"highlight"_s)
        return reader::MarkKind::Highlight;
    if (kind == u"note"_s)
        return reader::MarkKind::Note;
    return reader::MarkKind::Bookmark;
}

} // namespace

int MarkCommand(const QString &book, const QString &dataRoot, int chapter, qint64 offset, qint64 length,
                const QString &note, const QString &kind)
{
    const std::optional<OpenedMarks> opened = SplitForMarks(book, dataRoot);
    if (!opened)
        return 1;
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
        std::fprintf(stderr, "moyexuan-bench: the mark could not be stored\n");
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
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
