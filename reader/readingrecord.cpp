/*
 * Stores places in books as entries of the settings file and reads them back, along with the list
 * of recent books and the remembered close answer. A book's name goes through RecordKey first, and
 * the one key then finds its entries in each section that holds something per book. Reads ask
 * m_settings anew every time; the only place held in memory is the one last written, which
 * KeepPlace compares against to spare a write. Names and paths are stored as GBK bytes and
 * converted on the way in and out.
 */
#include "readingrecord.h"

#include "core/bookfile.h"
#include "core/bookindex.h"
#include "core/codepage.h"
#include "core/nativepath.h"
#include "core/numbertext.h"
#include "core/paths.h"

namespace reader {

using core::Gbk;

ReadingRecord::ReadingRecord(Settings &settings, QString dataRoot)
    : m_settings(settings), m_dataRoot(std::move(dataRoot))
{
}

QByteArray ReadingRecord::RecordKey(const QByteArray &bookName)
{
    const QByteArray key = core::IniSafeKey(bookName);
    // A "%" further in, as in "50%", needs no escape: an escaped key starts with "%" and a plain
    // one never does, so the two kinds cannot meet. A name "%a%b" becomes "%25a%25b".
    if (!core::IniDocument::SameName(key, Gbk(keys::LastBook)) && !key.startsWith('%'))
        return key;
    // The first byte escaped, and every "%" after it, so no name can stand for another.
    QByteArray escaped;
    for (qsizetype i = 0; i < key.size(); ++i) {
        // Unsigned, so that a GBK byte such as C9 is written as "%C9" and not as a negative
        // number.
        const auto c = static_cast<unsigned char>(key[i]);
        if (i == 0 || c == '%')
            escaped += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        else
            escaped += char(c);
    }
    return escaped;
}

std::optional<BookPlace> ReadingRecord::RecordOf(const QByteArray &key) const
{
    const QByteArray recordText = m_settings.Value(Gbk(keys::ReadingRecord), key);
    // The chapter alone decides whether there is a record, whatever the place section holds. A
    // stored "0" is not empty and counts as one.
    if (recordText.isEmpty())
        return std::nullopt;
    return BookPlace{core::IntFromText(recordText), core::IntFromText(m_settings.Value(Gbk(keys::ReadingPlace), key)),
                     false};
}

std::optional<BookPlace> ReadingRecord::KeptPlaceOf(const QByteArray &key) const
{
    // An empty value splits into one empty field, so a forgotten place fails the count below.
    const QList<QByteArray> fields = m_settings.Value(Gbk(keys::KeptPlace), key).split(',');
    if (fields.size() < 2 || fields.size() > 3)
        return std::nullopt;
    bool chapterOk = false;
    bool lineOk = false;
    BookPlace place;
    place.chapter = fields[0].toInt(&chapterOk);
    place.line = fields[1].toLongLong(&lineOk);
    // toInt and toLongLong also fail on numbers too large for their type, so such a value gives no
    // place rather than a wrong one.
    if (!chapterOk || !lineOk || place.chapter < 0 || place.line < 0)
        return std::nullopt;
    if (fields.size() == 3) {
        // An unknown third field spoils the whole value; reading it as "not declined" would take a
        // place that should perhaps only be offered.
        if (fields[2] != Gbk(u"否"))
            return std::nullopt;
        place.declined = true;
    }
    return place;
}

QByteArray ReadingRecord::RecordedLastBook() const
{
    return m_settings.Value(Gbk(keys::ReadingRecord), Gbk(keys::LastBook));
}

QByteArray ReadingRecord::KeptLastBook() const
{
    return m_settings.Value(Gbk(keys::KeptPlace), Gbk(keys::LastBook));
}

bool ReadingRecord::SaveRecord(const QString &bookPath, const QByteArray &bookName, const BookPlace &place,
                               core::IniWriteError *error)
{
    const QByteArray key = RecordKey(bookName);
    const QByteArray record = Gbk(keys::ReadingRecord);
    const QByteArray path = core::ToGbk(bookPath);
    const QByteArray kept = Gbk(keys::KeptPlace);
    // The declined mark is dropped whatever the caller passed, since the record is being saved at
    // this very place.
    const BookPlace saved{place.chapter, place.line, false};
    const bool written = m_settings.Write({{record, Gbk(keys::LastBook), path},
                                           {record, key, core::DecimalText(saved.chapter)},
                                           {Gbk(keys::ReadingPlace), key, core::DecimalText(saved.line)},
                                           {kept, Gbk(keys::LastBook), path},
                                           {kept, key, KeptPlaceText(saved)}},
                                          error);
    // Noted only after a write that succeeded: otherwise KeepPlace would take the place as written
    // and never try it again.
    if (written)
        NoteKept(bookPath, saved);
    return written;
}

bool ReadingRecord::MoveRecord(const QByteArray &key, const BookPlace &place)
{
    return m_settings.Write({{Gbk(keys::ReadingRecord), key, core::DecimalText(place.chapter)},
                             {Gbk(keys::ReadingPlace), key, core::DecimalText(place.line)}});
}

bool ReadingRecord::WriteKeptPlace(const QString &bookPath, const QByteArray &bookName, const BookPlace &place)
{
    const QByteArray kept = Gbk(keys::KeptPlace);
    // One small replacement of the file under its lock, so that an ending at any moment
    // leaves either the place before or this one.
    const bool written = m_settings.Write(
        {{kept, Gbk(keys::LastBook), core::ToGbk(bookPath)}, {kept, RecordKey(bookName), KeptPlaceText(place)}});
    if (written)
        NoteKept(bookPath, place);
    return written;
}

bool ReadingRecord::KeepPlace(const QString &bookPath, const QByteArray &bookName, const BookPlace &place)
{
    // The declined mark is not compared, so an unmoved place keeps the mark it was written with;
    // changing the mark alone takes WriteKeptPlace.
    if (bookPath == m_keptPath && place.chapter == m_kept.chapter && place.line == m_kept.line)
        return true;
    return WriteKeptPlace(bookPath, bookName, place);
}

void ReadingRecord::NoteKept(const QString &bookPath, const BookPlace &place)
{
    m_keptPath = bookPath;
    m_kept = place;
}

void ReadingRecord::DropKeptPlace(const QByteArray &key, const std::optional<QByteArray> &lastBook)
{
    // KeptPlaceOf reads an empty value as no place. Without lastBook the name of the last book
    // stays as it is, while an empty lastBook is written over it.
    QList<core::IniEntry> entries{{Gbk(keys::KeptPlace), key, QByteArray()}};
    if (lastBook)
        entries.append({Gbk(keys::KeptPlace), Gbk(keys::LastBook), *lastBook});
    m_settings.Write(entries);
}

QByteArray ReadingRecord::KeptPlaceText(const BookPlace &place)
{
    // Must stay in step with KeptPlaceOf: chapter 12 at byte 3456 gives "12,3456", and "12,3456,否"
    // when declined.
    return core::DecimalText(place.chapter) + ',' + core::DecimalText(place.line)
           + (place.declined ? ',' + Gbk(u"否") : QByteArray());
}

ReadingRecord::CloseAnswer ReadingRecord::RememberedCloseAnswer() const
{
    const QByteArray value = m_settings.Value(Gbk(keys::CloseAnswer.section), Gbk(keys::CloseAnswer.name));
    return value == Gbk(u"是") ? CloseAnswer::Save : value == Gbk(u"否") ? CloseAnswer::Leave : CloseAnswer::Ask;
}

void ReadingRecord::SetRememberedCloseAnswer(CloseAnswer answer)
{
    // Ask is stored as an empty value, which RememberedCloseAnswer turns back into Ask.
    const QByteArray value = answer == CloseAnswer::Save    ? Gbk(u"是")
                             : answer == CloseAnswer::Leave ? Gbk(u"否")
                                                            : QByteArray();
    // A convenience: a file that cannot be written asks again next time.
    m_settings.Write(Gbk(keys::CloseAnswer.section), Gbk(keys::CloseAnswer.name), value);
}

QStringList ReadingRecord::RecentPaths() const
{
    return RecentPathsIn(m_settings.Document());
}

// Takes the document as an argument so that RecentPaths and ChangeRecent, which is handed the
// file's state during its write, read the list by the same rules.
QStringList ReadingRecord::RecentPathsIn(const core::IniDocument &settings)
{
    QStringList paths;
    for (int k = 1; k <= RecentBookLimit; ++k) {
        const QByteArray path = settings.Value(Gbk(keys::RecentBooks), QByteArray::number(k)).value_or(QByteArray());
        // Gaps and repeats are passed over: with A under "1" and "3" and B under "4", the list is
        // A, B.
        if (!path.isEmpty() && !paths.contains(core::FromGbk(path)))
            paths.append(core::FromGbk(path));
    }
    return paths;
}

void ReadingRecord::ChangeRecent(const std::function<void(QStringList &paths)> &edit)
{
    // The list is a convenience: a settings file that cannot be written keeps its old list.
    m_settings.Change([&edit](const core::IniDocument &now) {
        QStringList paths = RecentPathsIn(now);
        edit(paths);
        QList<core::IniEntry> entries;
        // Every slot is written, not just the filled ones: when a list shrinks to three paths, "4"
        // to "10" are emptied and no old path lingers there.
        for (int k = 1; k <= RecentBookLimit; ++k) {
            const QByteArray path = k <= paths.size() ? core::ToGbk(paths[k - 1]) : QByteArray();
            entries.append({Gbk(keys::RecentBooks), QByteArray::number(k), path});
        }
        return entries;
    });
}

void ReadingRecord::RememberRecent(const QString &path)
{
    // A path that GBK cannot give back would name another file when read again.
    if (core::HoldsRawBytes(path) || path.contains(u'\n') || path.contains(u'\r'))
        return;
    ChangeRecent([&path](QStringList &paths) {
        // Removed before it is put in front, so a book opened again moves up instead of standing
        // twice. Only a new path can make the list eleven long, and the cut below then drops the
        // oldest.
        paths.removeAll(path);
        paths.prepend(path);
        paths = paths.mid(0, RecentBookLimit);
    });
}

void ReadingRecord::ForgetRecent(const QString &path)
{
    ChangeRecent([&path](QStringList &paths) { paths.removeAll(path); });
}

QList<RecentBook> ReadingRecord::RecentBooks() const
{
    QList<RecentBook> books;
    for (const QString &path : RecentPaths()) {
        RecentBook book;
        book.path = path;
        // A book whose file fails the check stays in the list, with exists false.
        book.exists = core::CheckBookFile(path) == core::BookFileProblem::None;
        book.label = core::NameAsGbk(core::BookNameOf(path));
        // Looked up while the label is still the bare name; once the title is appended it would no
        // longer give the book's key.
        const std::optional<BookPlace> record = RecordOf(RecordKey(book.label));
        if (record && record->chapter > 0) {
            const QByteArray title = StoredTitle(path, record->chapter);
            if (!title.isEmpty())
                book.label += '[' + title + ']';
        }
        books.append(book);
    }
    return books;
}

QByteArray ReadingRecord::StoredTitle(const QString &bookPath, int chapter) const
{
    // Answered without the index, so chapter 0 has a title even when no index can be read.
    if (chapter < 1)
        return FrontMatterTitle();
    const QString name = core::BookNameOf(bookPath);
    return core::IndexTitle(core::BookIndexFileOf(core::BookDirOf(m_dataRoot, name), name), chapter);
}

QByteArray ReadingRecord::FrontMatterTitle()
{
    return Gbk(u"卷首");
}

} // namespace reader
