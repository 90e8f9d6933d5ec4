#pragma once

#include "core/chapterfiles.h"
#include "markstore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace reader {

// The chapter cache of one book as a split left it: the text the marks are placed in is its
// front matter and its chapter files, in order.
struct CachedBook
{
    QString dir;               // ends in "/"
    QString frontMatterFile;   // empty: none
    core::ChapterFiles chapterFiles;  // chapter k is chapterFiles[k - 1]
    QByteArray splitPrint;     // the index's fingerprint: names the bytes and how they were split
    QList<qint64> chapterSizes;  // each chapter file's size when the split knows them; else read
};

// A place in the current split: chapter 0 is the front matter.
struct ChapterPlace
{
    int chapter = 0;
    qint64 offset = 0;
};

// The marks of the open book, placed in its current split. Opening finds the book in the store
// and, when the book or its split changed since the marks were last placed, finds every mark
// again by its text (core::FindAnchor); a mark that cannot be found is kept, marked lost.
class BookMarks
{
public:
    explicit BookMarks(MarkStore &store);

    // False when the store cannot be used (Status says why); the book reads on without marks.
    bool Open(const BookIdentity &identity, const CachedBook &book);

    const QList<Mark> &Marks() const { return m_marks; }
    // The book's id in the store; nothing when it could not be opened.
    std::optional<qint64> BookId() const { return m_bookId; }
    ChapterPlace PlaceOf(const Mark &mark) const;

    // Marks length bytes at offset of the chapter (length 0: the line that starts there); the
    // new mark's id, or nothing when it could not be stored.
    std::optional<qint64> Add(MarkKind kind, ChapterPlace place, qint64 length, const QByteArray &note = {},
                              int colour = 0);
    bool SetNote(qint64 id, const QByteArray &note);
    bool Remove(qint64 id);
    // Puts back the mark removed last; false when there is none.
    bool UndoRemove();

    // One line per mark, in book order: chapter, offset, kind, snippet and note, tab-separated,
    // UTF-8; a lost mark shows "-" for its chapter and offset.
    QByteArray Listing() const;
    // The marks as Markdown (UTF-8): the book's title, then per chapter its title, each
    // mark's text quoted and its note below it; lost marks last, under their own heading.
    QByteArray Markdown(const QByteArray &bookTitle, const QList<QByteArray> &chapterTitles) const;

private:
    QByteArray ChapterText(int chapter) const;
    void PlaceAgain();
    // True when the book was removed from the store since it was opened, and is now known
    // again under a new id.
    bool BookForgottenElsewhere();

    MarkStore &m_store;
    std::optional<qint64> m_bookId;
    BookIdentity m_identity;
    CachedBook m_book;
    QList<qint64> m_starts;  // offset of each chapter's first byte, front matter first
    QList<Mark> m_marks;
    QList<Mark> m_removed;
};

// The book file's own part of a split's fingerprint (its size and hash, not the rule), by which
// a copied or renamed book is known.
QByteArray FilePrintOf(const QByteArray &splitPrint);

} // namespace reader
