/*
 * Ties the open book's stored marks and its reading time to the view. PageShown reopens the marks
 * when the book's path or fingerprint has changed, then draws those of the current chapter.
 * Additions, note changes and removals go through BookMarks, and when stored they raise m_revision
 * and redraw. Marks are placed by offsets in the stored text while the view works in the shown
 * text, and ShownText maps between them. Reading seconds gather in m_pendingSeconds until
 * KeepReadingTime writes them.
 */
#include "markscontroller.h"

#include "readerstate.h"
#include "readerview.h"

#include "core/codepage.h"
#include "core/paths.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace reader {

MarksController::MarksController(ReaderState &state, ReaderView &view, QString dataRoot)
    : m_state(state), m_view(view), m_dataRoot(core::WithSeparator(dataRoot))
{
}

MarksController::~MarksController()
{
    // The store is still alive here, as members are destroyed after this body, so the last seconds
    // can still be written.
    KeepReadingTime();
}

QList<QByteArray> MarksController::HighlightColourNames()
{
    return {core::Gbk(u"黄"), core::Gbk(u"绿"), core::Gbk(u"蓝"), core::Gbk(u"粉")};
}

QString MarksController::DatabasePath() const
{
    return m_dataRoot + MarkStore::FileName();
}

MarkStore &MarksController::Store()
{
    // The store is created on first use. OpenMarks replaces one whose status is not Ok, so a
    // reference from here must not be held across a change of book.
    if (!m_store)
        m_store = std::make_unique<MarkStore>(DatabasePath());
    return *m_store;
}

void MarksController::PageShown()
{
    // The fingerprint is compared as well as the path, since the same file can be split anew while
    // it stays open.
    if (m_state.BookPath() != m_bookPath || m_state.Book().Fingerprint() != m_bookPrint)
        OpenMarks();
    DrawPage();
}

void MarksController::OpenMarks()
{
    // Must come first: it writes to m_timedBook, which is still the book being left.
    KeepReadingTime();
    // Time that could not be written belongs to the book left; the next book counts anew.
    m_pendingSeconds = 0;
    // A pace left unwritten would otherwise be stored under the next book.
    m_notedPace.reset();
    m_earlierPace.reset();
    m_clock.Break();
    m_bookPath = m_state.BookPath();
    m_bookPrint = m_state.Book().Fingerprint();
    m_open = false;
    // Raised ahead of the early return below, because the former book's marks are gone in either
    // case.
    ++m_revision;
    m_timedBook.reset();
    // The marks were built on *m_store, so they go before the store may be replaced below.
    m_marks.reset();
    // Marks are placed in the cache's text; a cache that could not be written whole may hold
    // an older text of the book, so its marks wait for the next complete split.
    if (m_bookPrint.isEmpty())
        return;
    // A store that was locked or could not be opened is tried again with the next book.
    if (!m_store || m_store->Status() != StoreStatus::Ok)
        m_store = std::make_unique<MarkStore>(DatabasePath());
    m_marks = std::make_unique<BookMarks>(*m_store);
    const BookIdentity identity{FilePrintOf(m_bookPrint), m_bookPath, m_state.BookName()};
    const CachedBook cached{m_state.BookDir(), m_state.Book().FrontMatterFile(), m_state.Book().ChapterFiles(), m_bookPrint,
                            m_state.Book().ChapterSizes()};
    // While m_open is false the mark methods find nothing to work on, and without m_timedBook no
    // reading time is written.
    m_open = m_marks->Open(identity, cached);
    if (m_open) {
        m_timedBook = m_marks->BookId();
        m_store->TouchBook(*m_timedBook, QDateTime::currentSecsSinceEpoch());
        // A pace of 0 or less counts as none, and m_earlierPace stays empty.
        if (const double pace = m_store->Pace(*m_timedBook); pace > 0)
            m_earlierPace = pace;
    }
    SayStoreStatus();
}

void MarksController::SayStoreStatus()
{
    const StoreStatus status = Status();
    if (status == StoreStatus::Ok) {
        // Forgetting the last message once the store is well lets the same trouble be told again
        // if it returns.
        m_said.reset();
        return;
    }
    // One lasting trouble, such as a locked database, is told once and not after each attempted
    // change.
    if (m_said == status)
        return;
    m_said = status;
    m_view.ShowMessage(StoreStatusMessage(status, DatabasePath()));
}

void MarksController::DrawPage()
{
    // Stays empty when no book is open or no page is shown; it is still sent to the view, which
    // replaces the marks drawn before.
    QList<MarkRange> ranges;
    const int chapter = m_state.CurrentChapter();
    if (m_open && m_state.CurrentPage() >= 0) {
        const core::ShownText &shown = m_state.Shown();
        for (const Mark &mark : m_marks->Marks()) {
            if (mark.lost)
                continue;
            const ChapterPlace place = m_marks->PlaceOf(mark);
            if (place.chapter != chapter)
                continue;
            // Both ends are mapped on their own, because a length in stored bytes need not equal
            // the length in the shown text.
            const qsizetype start = shown.FromStored(place.offset);
            const qsizetype end = shown.FromStored(place.offset + mark.anchor.text.size());
            ranges.append({start, std::max<qsizetype>(end - start, 0), mark.kind, mark.colour, !mark.note.isEmpty()});
        }
    }
    m_view.ShowMarks(ranges);
}

MarkOutcome MarksController::BookmarkTop()
{
    if (!m_open || m_state.CurrentPage() < 0)
        return MarkOutcome::NoBook;
    // Works as a toggle: with the top line at chapter 3, offset 1200, a bookmark found at that
    // same place is removed, and otherwise one is added. Highlights, notes and lost bookmarks
    // there do not count.
    const ChapterPlace top{m_state.CurrentChapter(), m_state.TopLine()};
    for (const Mark &mark : m_marks->Marks()) {
        const ChapterPlace place = m_marks->PlaceOf(mark);
        // Returns at once, because removing the mark changes the list this loop runs over.
        if (mark.kind == MarkKind::Bookmark && !mark.lost && place.chapter == top.chapter && place.offset == top.offset)
            return Remove(mark.id) ? MarkOutcome::Removed : MarkOutcome::NotStored;
    }
    const std::optional<qint64> id = m_marks->Add(MarkKind::Bookmark, top, 0);
    // Comes before the check of id, so that a failed write is told to the reader too.
    SayStoreStatus();
    if (!id)
        return MarkOutcome::NotStored;
    ++m_revision;
    DrawPage();
    return MarkOutcome::Added;
}

MarkOutcome MarksController::MarkShown(MarkKind kind, qsizetype start, qsizetype length, int colour,
                                       const QByteArray &note)
{
    if (!m_open || m_state.CurrentPage() < 0)
        return MarkOutcome::NoBook;
    const core::ShownText &shown = m_state.Shown();
    // start and length count bytes of the shown text, while the mark must be placed in the stored
    // text.
    const qsizetype from = shown.ToStored(start);
    const qsizetype to = shown.ToStored(start + length);
    // A selection that is not empty on the page can still map to no stored bytes, so both lengths
    // are tested.
    if (length <= 0 || to <= from)
        return MarkOutcome::NoText;
    // A colour outside the range takes the nearest valid index: -1 becomes 0.
    const std::optional<qint64> id = m_marks->Add(kind, {m_state.CurrentChapter(), from}, to - from, note,
                                                  std::clamp(colour, 0, HighlightColours - 1));
    SayStoreStatus();
    if (!id)
        return MarkOutcome::NotStored;
    ++m_revision;
    DrawPage();
    return MarkOutcome::Added;
}

QList<MarkEntry> MarksController::Entries() const
{
    QList<MarkEntry> entries;
    if (!m_open)
        return entries;
    // Lost marks are gathered apart and put after the placed ones; they keep chapter 0 and an
    // empty title, so lost must be looked at before the chapter.
    QList<MarkEntry> lost;
    const QList<QByteArray> &titles = m_state.ChapterTitles();
    for (const Mark &mark : m_marks->Marks()) {
        // Titles and marked words as the list and the page show them (简繁).
        MarkEntry entry{mark.id, mark.kind, 0, {}, m_state.InShownScript(mark.anchor.text), mark.note, mark.colour, mark.lost};
        if (mark.lost) {
            lost.append(entry);
            continue;
        }
        entry.chapter = m_marks->PlaceOf(mark).chapter;
        // Chapter 0 is the front matter and chapter 1 has titles[0]. value() gives an empty title
        // when the number is past the list.
        entry.chapterTitle = entry.chapter == 0 ? ReadingRecord::FrontMatterTitle() : m_state.InShownScript(titles.value(entry.chapter - 1));
        entries.append(entry);
    }
    return entries + lost;
}

// The pointer leads into the list held by m_marks, so use it before any mark is added or removed
// or another book is opened. It is null for an unknown id or when no book is open.
const Mark *MarksController::Find(qint64 id) const
{
    if (!m_open)
        return nullptr;
    const QList<Mark> &marks = m_marks->Marks();
    const auto found = std::find_if(marks.begin(), marks.end(), [id](const Mark &m) { return m.id == id; });
    return found == marks.end() ? nullptr : &*found;
}

bool MarksController::Jump(qint64 id)
{
    const Mark *mark = Find(id);
    if (!mark || mark->lost)
        return false;
    const ChapterPlace place = m_marks->PlaceOf(*mark);
    // A bookmark brings its line to the top; a highlight or a note is shown selected.
    m_state.ShowPlace(place.chapter, place.offset, mark->kind == MarkKind::Bookmark ? 0 : mark->anchor.text.size());
    return true;
}

bool MarksController::SetNote(qint64 id, const QByteArray &note)
{
    // m_open is tested first because m_marks may be null without it.
    const bool done = m_open && m_marks->SetNote(id, note);
    SayStoreStatus();
    if (done) {
        ++m_revision;
        DrawPage();
    }
    return done;
}

bool MarksController::Remove(qint64 id)
{
    // The revision and the drawing change only when the removal was stored, so a failed one leaves
    // the page as it was.
    const bool done = m_open && m_marks->Remove(id);
    SayStoreStatus();
    if (done) {
        ++m_revision;
        DrawPage();
    }
    return done;
}

bool MarksController::UndoRemove()
{
    const bool done = m_open && m_marks->UndoRemove();
    SayStoreStatus();
    if (done) {
        ++m_revision;
        DrawPage();
    }
    return done;
}

QByteArray MarksController::Markdown() const
{
    return m_open ? m_marks->Markdown(m_state.BookName(), m_state.ChapterTitles()) : QByteArray();
}

QString MarksController::ExportPath() const
{
    // The notes go beside the book: /books/a.txt with the name 红楼 gives /books/红楼笔记.md.
    return QFileInfo(m_state.BookPath()).absolutePath() + u'/' + core::FromGbk(m_state.BookName())
           + QStringLiteral("笔记.md");
}

void MarksController::Paged(qint64 nowMs)
{
    m_clock.Moved(nowMs);
    m_pendingSeconds += m_clock.TakeSeconds();
    // Batching spares a database write at each page turn. After a failed write the sum stays above
    // the limit, so the next turn tries again.
    if (m_pendingSeconds >= ReadingTimeBatchSeconds)
        KeepReadingTime();
}

void MarksController::SetActive(bool active, qint64 nowMs)
{
    m_clock.SetActive(active, nowMs);
    m_pendingSeconds += m_clock.TakeSeconds();
    // Leaving the window is a moment to write what was read.
    if (!active)
        KeepReadingTime();
}

void MarksController::KeepReadingTime()
{
    // Collects what the clock still holds, since OpenMarks and the destructor come here directly.
    m_pendingSeconds += m_clock.TakeSeconds();
    if (!m_timedBook || !m_store)
        return;
    // Written ahead of the seconds check, so a noted pace is kept even when no time is pending. It
    // is cleared only once stored, and a failed write is tried again at the next call.
    if (m_notedPace && m_store->SetPace(*m_timedBook, *m_notedPace))
        m_notedPace.reset();
    if (m_pendingSeconds <= 0)
        return;
    // Time that cannot be written (a locked database) waits for the next write.
    if (m_store->AddReadingTime(*m_timedBook, QDate::currentDate().toString(Qt::ISODate), int(m_pendingSeconds)))
        m_pendingSeconds = 0;
}

} // namespace reader
