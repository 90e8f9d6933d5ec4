#pragma once

#include "bookmarks.h"
#include "markrange.h"
#include "markstore.h"
#include "readingclock.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace reader {

class ReaderState;
class ReaderView;

// A mark as the marks panel lists it.
struct MarkEntry
{
    qint64 id = 0;
    MarkKind kind = MarkKind::Bookmark;
    int chapter = 0;          // 0: the front matter; meaningless for a lost mark
    QByteArray chapterTitle;  // GBK; empty for a lost mark
    QByteArray text;          // GBK: the marked text (a bookmark: the start of its line)
    QByteArray note;          // GBK
    int colour = 0;
    bool lost = false;        // its text is no longer in the book
};

// How a request to mark went.
enum class MarkOutcome {
    Added,
    Removed,     // Ctrl+D on a line already marked takes its bookmark away
    NoBook,      // no page shown, or the book's marks cannot be used
    NoText,      // nothing of the book's text selected
    NotStored    // the database refused the change (StoreStatus says why), or the place held
                 // no text of its chapter
};

// The marks of the open book in the window: what the reader marks (bookmarks at the line at
// the top, highlights and notes over a selection), what is drawn over the page shown, the
// list the marks panel shows, and the time spent reading. It watches ReaderState for the
// book and the page, and tells the view what to draw; the database is opened at the first
// book, in the data folder. A database that cannot be used is said once (StoreStatusMessage)
// and reading goes on without marks.
class MarksController
{
public:
    static constexpr int HighlightColours = 4;
    // Reading time is written at the latest once this much of it has been counted.
    static constexpr qint64 ReadingTimeBatchSeconds = 60;

    MarksController(ReaderState &state, ReaderView &view, QString dataRoot);
    ~MarksController();
    MarksController(const MarksController &) = delete;
    MarksController &operator=(const MarksController &) = delete;

    // The names of the highlight colours, in their order (GBK).
    static QList<QByteArray> HighlightColourNames();

    // Follows the page shown: opens the marks of a book newly opened or split anew, and draws
    // the marks of the page. ReaderState calls it through its page-shown hook.
    void PageShown();

    // Bookmarks the line at the top of the view, or takes the bookmark away when that line
    // has one.
    MarkOutcome BookmarkTop();
    // Marks bytes [start, start + length) of the shown text (a selection).
    MarkOutcome MarkShown(MarkKind kind, qsizetype start, qsizetype length, int colour = 0,
                          const QByteArray &note = {});

    // The book's marks by chapter, in book order, lost ones last.
    QList<MarkEntry> Entries() const;
    // Shows the mark's place (its text selected); false for a lost or unknown mark.
    bool Jump(qint64 id);
    bool SetNote(qint64 id, const QByteArray &note);
    bool Remove(qint64 id);
    // Puts back the mark removed last.
    bool UndoRemove();
    // The marks and notes as Markdown (UTF-8).
    QByteArray Markdown() const;
    // Where the export is offered: beside the book, named by it and "笔记.md".
    QString ExportPath() const;
    // Counts every change of the marks listed (another book, a mark added, changed, removed).
    int Revision() const { return m_revision; }
    bool HasMarks() const { return m_open; }

    // Reading time: the reader paged, or the window was left or came back (times of one steady
    // clock, in milliseconds). Written per book and day into the database.
    void Paged(qint64 nowMs);
    void SetActive(bool active, qint64 nowMs);
    // Writes the reading time counted so far (and the pace noted).
    void KeepReadingTime();
    // The reader's pace in the open book as learnt in earlier sessions; nothing when unknown.
    std::optional<double> EarlierPace() const { return m_earlierPace; }
    // The pace the status line goes by now (bytes a minute), kept with the reading time.
    void NotePace(double bytesPerMinute) { m_notedPace = bytesPerMinute; }

    // The database, opened at the first book or when first asked for.
    MarkStore &Store();
    StoreStatus Status() const { return m_store ? m_store->Status() : StoreStatus::Ok; }
    QString DatabasePath() const;

private:
    void OpenMarks();
    void DrawPage();
    void SayStoreStatus();
    const Mark *Find(qint64 id) const;

    ReaderState &m_state;
    ReaderView &m_view;
    QString m_dataRoot;
    std::unique_ptr<MarkStore> m_store;
    std::unique_ptr<BookMarks> m_marks;
    bool m_open = false;
    QString m_bookPath;        // the book and split the marks were opened for
    QByteArray m_bookPrint;
    std::optional<StoreStatus> m_said;  // the status told last, so it is told once
    ReadingClock m_clock;
    std::optional<qint64> m_timedBook;  // the book the clock counts for
    qint64 m_pendingSeconds = 0;
    std::optional<double> m_earlierPace;
    std::optional<double> m_notedPace;
    int m_revision = 0;
};

} // namespace reader
