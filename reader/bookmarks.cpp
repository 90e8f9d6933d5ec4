#include "bookmarks.h"

#include "core/codepage.h"
#include "core/fileio.h"

#include <QDateTime>

#include <algorithm>

namespace reader {
namespace {

QByteArray KindName(MarkKind kind)
{
    switch (kind) {
    case MarkKind::Bookmark:
        return "bookmark";
    case MarkKind::Highlight:
        return "highlight";
    case MarkKind::Note:
        return "note";
    }
    return {};
}

// A GBK text on one line, in UTF-8.
QByteArray OneLine(const QByteArray &gbk)
{
    QString text = core::FromGbk(gbk).trimmed();
    for (QChar &c : text)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return text.toUtf8();
}

} // namespace

QByteArray FilePrintOf(const QByteArray &splitPrint)
{
    // "version-size-hash", then the rule's parts.
    const QList<QByteArray> parts = splitPrint.split('-');
    return parts.size() >= 3 ? parts[0] + '-' + parts[1] + '-' + parts[2] : QByteArray();
}

BookMarks::BookMarks(MarkStore &store) : m_store(store) {}

bool BookMarks::Open(const BookIdentity &identity, const CachedBook &book)
{
    m_book = book;
    m_marks.clear();
    m_removed.clear();
    m_starts = {0};
    qint64 total = book.frontMatterFile.isEmpty() ? 0 : core::StatFile(book.dir + book.frontMatterFile).size;
    const bool sizesKnown = book.chapterSizes.size() == book.chapterFiles.size();
    for (qsizetype k = 0; k < book.chapterFiles.size(); ++k) {
        m_starts.append(total);
        total += sizesKnown ? book.chapterSizes[k] : core::StatFile(book.dir + book.chapterFiles[k]).size;
    }
    m_identity = identity;
    m_bookId = m_store.BookId(identity);
    if (!m_bookId)
        return false;
    m_marks = m_store.Marks(*m_bookId);
    if (!m_marks.isEmpty() && m_store.PlacedUnder(*m_bookId) != book.splitPrint)
        PlaceAgain();
    return true;
}

void BookMarks::PlaceAgain()
{
    QByteArray text;
    for (int chapter = 0; chapter <= m_book.chapterFiles.size(); ++chapter)
        text += ChapterText(chapter);
    for (Mark &mark : m_marks) {
        const std::optional<qint64> found = core::FindAnchor(text, mark.anchor);
        mark.lost = !found;
        if (found)
            mark.anchor.offset = *found;
    }
    std::stable_sort(m_marks.begin(), m_marks.end(),
                     [](const Mark &a, const Mark &b) { return a.anchor.offset < b.anchor.offset; });
    m_store.PlaceMarks(*m_bookId, m_marks, m_book.splitPrint);
}

QByteArray BookMarks::ChapterText(int chapter) const
{
    if (chapter == 0)
        return m_book.frontMatterFile.isEmpty() ? QByteArray() : core::ReadCacheFile(m_book.dir + m_book.frontMatterFile);
    return core::ReadCacheFile(m_book.dir + m_book.chapterFiles.value(chapter - 1));
}

ChapterPlace BookMarks::PlaceOf(const Mark &mark) const
{
    // The last chapter starting at or before the offset; of chapters that start at the same
    // place (empty ones), the one the text is in.
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), mark.anchor.offset);
    const int chapter = int(after - m_starts.begin()) - 1;
    return {std::max(chapter, 0), mark.anchor.offset - m_starts.value(std::max(chapter, 0))};
}

std::optional<qint64> BookMarks::Add(MarkKind kind, ChapterPlace place, qint64 length, const QByteArray &note,
                                     int colour)
{
    if (!m_bookId || place.chapter < 0 || place.chapter > m_book.chapterFiles.size())
        return std::nullopt;
    const QByteArray text = ChapterText(place.chapter);
    // A mark stands on the chapter's text: a place before or past it is none.
    if (place.offset < 0 || place.offset >= text.size())
        return std::nullopt;
    length = std::min<qint64>(length, text.size() - place.offset);
    if (length <= 0) {
        // The line without its line end (LF, CR LF or a lone CR), so its CR is no part of it.
        qint64 lineEnd = place.offset;
        while (lineEnd < text.size() && text[lineEnd] != '\n' && text[lineEnd] != '\r')
            ++lineEnd;
        length = std::min<qint64>(lineEnd - place.offset, 60);
    }
    Mark mark;
    mark.kind = kind;
    mark.anchor = core::MakeAnchor(text, place.offset, length);
    mark.anchor.offset += m_starts.value(place.chapter);
    mark.note = note;
    mark.colour = colour;
    mark.created = QDateTime::currentSecsSinceEpoch();
    std::optional<qint64> id = m_store.AddMark(*m_bookId, mark);
    if (!id && BookForgottenElsewhere())
        id = m_store.AddMark(*m_bookId, mark);
    if (!id)
        return std::nullopt;
    mark.id = *id;
    const auto at = std::upper_bound(m_marks.begin(), m_marks.end(), mark.anchor.offset,
                                     [](qint64 offset, const Mark &m) { return offset < m.anchor.offset; });
    m_marks.insert(at, mark);
    // Marks placed from here on are placed under this split.
    m_store.PlaceMarks(*m_bookId, {}, m_book.splitPrint);
    return id;
}

bool BookMarks::BookForgottenElsewhere()
{
    // Another copy of the program removed the book (书架's 移除) while it was open here: its
    // marks went with it, and a mark added now would belong to no book. The book is known
    // afresh, with the marks the store holds for it now (none), and this mark is its first.
    // Its new row may take the old id again (SQLite reuses the highest one), so the marks
    // the store holds tell it too.
    const std::optional<qint64> now = m_store.BookId(m_identity);
    if (!now)
        return false;
    QList<Mark> stored = m_store.Marks(*now);
    if (now == m_bookId && stored.size() >= m_marks.size())
        return false;
    m_bookId = now;
    m_marks = std::move(stored);
    m_removed.clear();
    return true;
}

bool BookMarks::SetNote(qint64 id, const QByteArray &note)
{
    const auto mark = std::find_if(m_marks.begin(), m_marks.end(), [id](const Mark &m) { return m.id == id; });
    if (mark == m_marks.end() || !m_store.SetNote(id, note))
        return false;
    mark->note = note;
    return true;
}

bool BookMarks::Remove(qint64 id)
{
    const auto mark = std::find_if(m_marks.begin(), m_marks.end(), [id](const Mark &m) { return m.id == id; });
    if (mark == m_marks.end() || !m_store.RemoveMark(id))
        return false;
    m_removed.append(*mark);
    m_marks.erase(mark);
    return true;
}

bool BookMarks::UndoRemove()
{
    if (m_removed.isEmpty() || !m_bookId || !m_store.RestoreMark(*m_bookId, m_removed.last()))
        return false;
    const Mark mark = m_removed.takeLast();
    const auto at = std::upper_bound(m_marks.begin(), m_marks.end(), mark.anchor.offset,
                                     [](qint64 offset, const Mark &m) { return offset < m.anchor.offset; });
    m_marks.insert(at, mark);
    return true;
}

QByteArray BookMarks::Listing() const
{
    QByteArray lines;
    for (const Mark &mark : m_marks) {
        const ChapterPlace place = PlaceOf(mark);
        lines += mark.lost ? QByteArray("-\t-") : QByteArray::number(place.chapter) + '\t' + QByteArray::number(place.offset);
        lines += '\t' + KindName(mark.kind) + '\t' + OneLine(mark.anchor.text) + '\t' + OneLine(mark.note) + '\n';
    }
    return lines;
}

QByteArray BookMarks::Markdown(const QByteArray &bookTitle, const QList<QByteArray> &chapterTitles) const
{
    QByteArray out = "# " + OneLine(bookTitle) + "\n";
    int shownChapter = -1;
    auto addMark = [&out](const Mark &mark) {
        out += "\n> " + OneLine(mark.anchor.text) + "\n";
        if (!mark.note.isEmpty())
            out += "\n" + core::FromGbk(mark.note).toUtf8() + "\n";
    };
    for (const Mark &mark : m_marks) {
        if (mark.lost)
            continue;
        const int chapter = PlaceOf(mark).chapter;
        if (chapter != shownChapter) {
            shownChapter = chapter;
            const QByteArray title = chapter == 0 ? core::Gbk(u"卷首") : chapterTitles.value(chapter - 1);
            out += "\n## " + OneLine(title) + "\n";
        }
        addMark(mark);
    }
    if (std::any_of(m_marks.begin(), m_marks.end(), [](const Mark &m) { return m.lost; })) {
        out += "\n## " + QStringLiteral("未找到的标记").toUtf8() + "\n";
        for (const Mark &mark : m_marks)
            if (mark.lost)
                addMark(mark);
    }
    return out;
}

} // namespace reader
