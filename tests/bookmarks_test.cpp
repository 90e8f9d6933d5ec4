/*
 * Checks that marks on a book's text find that text again after the book has changed, and that the
 * mark database keeps what it holds when it cannot be used. The mark tests split a small made book
 * into a data folder, open BookMarks over that split and a MarkStore, and add marks by chapter and
 * byte offset. What must survive is read back through a second BookMarks on the same store, so an
 * answer held only in the first one's memory does not pass. The store tests skip the book and
 * reach the file through a second SQLite connection of their own.
 */
#include "core/booksplitter.h"
#include "core/fileio.h"
#include "reader/bookmarks.h"
#include "reader/markstore.h"
#include "testsupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace testsupport;
using namespace Qt::StringLiterals;
using reader::MarkKind;

namespace {

// Four chapters; chapter 3 holds the marked words once, so wherever the split puts them
// they can only be one place.
QByteArray Book()
{
    // 书名 stands before the first heading and so belongs to no chapter: 第1章 is chapter 1, not 2.
    // Offsets count GBK bytes, two for a Chinese character and one for a digit, blank or line
    // feed.
    return G("书名\n第1章 甲\n一段。\n第2章 乙\n二段。\n第3章 丙\n曹操说：天下英雄，唯使君与操耳。\n又一段。\n第4章 丁\n末。\n");
}

// The book split as opening it would split it, and its marks opened over that split.
struct Opened
{
    core::SplitResult split;
    QList<QByteArray> titles;
};

// An empty rule leaves the headings to the splitter, which then finds all four chapters.
Opened Split(const QString &book, const QString &root, const QString &rule = {})
{
    Opened opened;
    // SplitInto fills the titles through its reference parameter, so the struct has to exist
    // before the call.
    opened.split = SplitInto(book, root, opened.titles, {}, rule);
    return opened;
}

bool OpenMarks(reader::BookMarks &marks, const Opened &opened, const QString &path)
{
    // The first group says which book this is, the second where its text lies now. Both come from
    // the same split: chapter files of one split with the sizes of another would put offsets in
    // the wrong place.
    return marks.Open({reader::FilePrintOf(opened.split.fingerprint), path, opened.split.bookName},
                      {opened.split.bookDir, opened.split.frontMatterFile, opened.split.chapterFiles,
                       opened.split.fingerprint, opened.split.chapterSizes});
}

QByteArray ChapterBytes(const Opened &opened, int chapter)
{
    // Chapters count from 1 and the list from 0. The folder and file names are joined as they are,
    // so bookDir must end in its separator.
    return core::ReadFileBytes(opened.split.bookDir + opened.split.chapterFiles.value(chapter - 1));
}

} // namespace

class BookMarksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void marks_followTheBookThroughChanges_data();
    void marks_followTheBookThroughChanges();
    void marks_deletedTextIsListedLost();
    void remove_undoPutsTheMarkBack();
    void add_bookRemovedByAnotherCopyStoresTheNewMark();
    void export_listsAndWritesMarkdown();
    void store_unusableFileIsLeftAloneAndSaysWhy();
    void store_lockedFileRefusesChanges();
};

void BookMarksTest::marks_followTheBookThroughChanges_data()
{
    QTest::addColumn<QByteArray>("changed");   // the book's bytes after the change
    QTest::addColumn<QString>("name");         // the file it is read from then
    QTest::addColumn<QString>("rule");         // the heading rule it is split by then
    QTest::addColumn<int>("chapter");          // where the marked words are then

    const QByteArray book = Book();
    QByteArray longer = book;
    // The added line begins with 第一章 but is body text: the row still expects the marked words in
    // chapter 3, so it must not be taken for a heading.
    longer.replace(G("一段。\n"), G("一段。\n第一章里新加了一段很长的文字。\n"));
    QTest::newRow("paragraph added to chapter 1") << longer << u"书.txt"_s << QString() << 3;
    // The same text in other bytes: the file's fingerprint no longer helps, while its path is
    // unchanged.
    QTest::newRow("saved in UTF-8") << core::FromGbk(book).toUtf8() << u"书.txt"_s << QString() << 3;
    // Under this rule 第1章 and 第3章 are the only headings: the words are in chapter 2.
    QTest::newRow("another heading rule") << book << u"书.txt"_s << u"^第[13]章"_s << 2;
    // A copy under another name is known by its bytes.
    QTest::newRow("renamed copy") << book << u"旧书.txt"_s << QString() << 3;
}

void BookMarksTest::marks_followTheBookThroughChanges()
{
    QFETCH(QByteArray, changed);
    QFETCH(QString, name);
    QFETCH(QString, rule);
    QFETCH(int, chapter);

    DataFolder data;
    const QString path = data.Book(u"书.txt"_s, Book());
    reader::MarkStore store(data.Root() + reader::MarkStore::FileName());
    {
        const Opened opened = Split(path, data.Root());
        reader::BookMarks marks(store);
        QVERIFY(OpenMarks(marks, opened, path));
        // The heading line 第3章 丙 takes 9 bytes and 曹操说：天下英雄， takes 18, so the words start at byte
        // 27 of the chapter.
        const qint64 at = ChapterBytes(opened, 3).indexOf(G("唯使君"));
        // 6 bytes are the three characters 唯使君. The block ends here so that the marks opened next
        // have only the store to read from.
        QVERIFY(marks.Add(MarkKind::Note, {3, at}, 6, G("煮酒")));
    }
    // Under the old name this overwrites the book; under a new one the copy lies beside the first
    // file.
    const QString again = data.Book(name, changed);
    const Opened opened = Split(again, data.Root(), rule);
    reader::BookMarks marks(store);
    QVERIFY(OpenMarks(marks, opened, again));
    QCOMPARE(marks.Marks().size(), 1);
    const reader::Mark mark = marks.Marks().first();
    QVERIFY(!mark.lost);
    const reader::ChapterPlace place = marks.PlaceOf(mark);
    QCOMPARE(place.chapter, chapter);
    // The place is looked up in the new split's chapter file, which holds GBK even when the book
    // itself is UTF-8.
    QCOMPARE(place.offset, ChapterBytes(opened, chapter).indexOf(G("唯使君")));
    QCOMPARE(mark.note, G("煮酒"));
}

void BookMarksTest::marks_deletedTextIsListedLost()
{
    DataFolder data;
    const QString path = data.Book(u"书.txt"_s, Book());
    reader::MarkStore store(data.Root() + reader::MarkStore::FileName());
    {
        const Opened opened = Split(path, data.Root());
        reader::BookMarks marks(store);
        QVERIFY(OpenMarks(marks, opened, path));
        QVERIFY(marks.Add(MarkKind::Highlight, {3, ChapterBytes(opened, 3).indexOf(G("唯使君"))}, 12));
        QVERIFY(marks.Add(MarkKind::Bookmark, {4, 0}, 0));
    }
    QByteArray cut = Book();
    // Only the marked line goes. Chapter 3 keeps its heading and 又一段, so chapter 4 is still the
    // fourth, though its text now starts 33 bytes earlier in the book.
    cut.replace(G("曹操说：天下英雄，唯使君与操耳。\n"), QByteArray());
    data.Book(u"书.txt"_s, cut);
    const Opened opened = Split(path, data.Root());
    reader::BookMarks marks(store);
    QVERIFY(OpenMarks(marks, opened, path));
    QCOMPARE(marks.Marks().size(), 2);  // kept, never dropped
    const QByteArray listing = marks.Listing();
    // A lost mark has no place, so its chapter and offset columns each show a dash.
    QVERIFY2(listing.contains("-\t-\thighlight\t"), listing.constData());
    // The bookmark's offset counts from its own chapter's start, so the cut before it leaves it at
    // 0.
    QVERIFY2(listing.contains("4\t0\tbookmark\t"), listing.constData());
}

void BookMarksTest::remove_undoPutsTheMarkBack()
{
    DataFolder data;
    const QString path = data.Book(u"书.txt"_s, Book());
    reader::MarkStore store(data.Root() + reader::MarkStore::FileName());
    const Opened opened = Split(path, data.Root());
    reader::BookMarks marks(store);
    QVERIFY(OpenMarks(marks, opened, path));
    // A place that holds no text of the book is refused, not stored at the next chapter's top
    // or read from before the chapter.
    const qint64 second = ChapterBytes(opened, 2).size();
    // The chapter's size is the first offset past its last byte, the smallest one too large.
    for (const reader::ChapterPlace place : {reader::ChapterPlace{2, second}, reader::ChapterPlace{2, -5}})
        QVERIFY(!marks.Add(MarkKind::Bookmark, place, 0));
    QVERIFY(marks.Marks().isEmpty());
    const std::optional<qint64> id = marks.Add(MarkKind::Note, {2, 0}, 0, G("记下"));
    QVERIFY(id);
    QVERIFY(marks.Remove(*id));
    QVERIFY(marks.Marks().isEmpty());
    QVERIFY(marks.UndoRemove());
    // One removal can be undone once; a second call finds nothing to put back.
    QVERIFY(!marks.UndoRemove());

    reader::BookMarks reopened(store);
    QVERIFY(OpenMarks(reopened, opened, path));
    QCOMPARE(reopened.Marks().size(), 1);
    // The mark returns under its old id, so an id held from before the removal still names it.
    QCOMPARE(reopened.Marks().first().id, *id);
    QCOMPARE(reopened.Marks().first().note, G("记下"));
}

// 书架's 移除 in a second copy of the program, while the book is open in the first: the
// first's next mark was refused by the database (its book was gone) and silently lost.
void BookMarksTest::add_bookRemovedByAnotherCopyStoresTheNewMark()
{
    DataFolder data;
    const QString path = data.Book(u"书.txt"_s, Book());
    const QString file = data.Root() + reader::MarkStore::FileName();
    reader::MarkStore store(file);
    const Opened opened = Split(path, data.Root());
    reader::BookMarks marks(store);
    QVERIFY(OpenMarks(marks, opened, path));
    QVERIFY(marks.Add(MarkKind::Bookmark, {2, 0}, 0));
    {
        reader::MarkStore other(file);
        // The book has an id to dereference because the mark added above was stored under it.
        QVERIFY(other.RemoveBook(*marks.BookId()));
    }
    const std::optional<qint64> id = marks.Add(MarkKind::Note, {3, 0}, 0, G("记下"));
    QVERIFY(id);
    // The removal stands: the mark removed with the book is not listed again.
    QCOMPARE(marks.Marks().size(), 1);
    reader::BookMarks reopened(store);
    QVERIFY(OpenMarks(reopened, opened, path));
    QCOMPARE(reopened.Marks().size(), 1);
    QCOMPARE(reopened.Marks().first().id, *id);
    QCOMPARE(reopened.Marks().first().note, G("记下"));
}

void BookMarksTest::export_listsAndWritesMarkdown()
{
    DataFolder data;
    const QString path = data.Book(u"书.txt"_s, Book());
    reader::MarkStore store(data.Root() + reader::MarkStore::FileName());
    const Opened opened = Split(path, data.Root());
    reader::BookMarks marks(store);
    QVERIFY(OpenMarks(marks, opened, path));
    const qint64 at = ChapterBytes(opened, 3).indexOf(G("唯使君"));
    // Added before the bookmark in chapter 1, yet expected after it: both exports go by place in
    // the book, not by the order of adding.
    QVERIFY(marks.Add(MarkKind::Note, {3, at}, 12, G("英雄\t所见")));
    QVERIFY(marks.Add(MarkKind::Bookmark, {1, 0}, 0));

    // Tabs part the columns, so the tab inside the note becomes a blank here. The bookmark has
    // length 0 and still shows its line's text; its empty note leaves a tab at the line's end.
    QCOMPARE(marks.Listing(), QByteArray("1\t0\tbookmark\t第1章 甲\t\n3\t") + QByteArray::number(at)
                                  + "\tnote\t唯使君与操耳\t英雄 所见\n");
    // Chapters without marks get no heading, and the note keeps its tab. The book name and titles
    // go in as GBK, the Markdown comes out as UTF-8.
    QCOMPARE(marks.Markdown(G("书"), opened.titles),
             QByteArray("# 书\n\n## 第1章 甲\n\n> 第1章 甲\n\n## 第3章 丙\n\n> 唯使君与操耳\n\n英雄\t所见\n"));
}

// A file that is no database, or one made by a newer program, is never rewritten: the marks in
// it may be the reader's only copy.
void BookMarksTest::store_unusableFileIsLeftAloneAndSaysWhy()
{
    DataFolder data;
    const QString file = data.Root() + reader::MarkStore::FileName();
    {
        reader::MarkStore store(file);
        QCOMPARE(store.Status(), reader::StoreStatus::Ok);
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"look"_s);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(u"PRAGMA journal_mode"_s) && query.next());
        // WAL mode is recorded in the database file, which is why this separate connection can see
        // it.
        QCOMPARE(query.value(0).toString(), u"wal"_s);
        QVERIFY(query.exec(u"PRAGMA user_version"_s) && query.next());
        QCOMPARE(query.value(0).toInt(), reader::MarkStore::SchemaVersion());
        // Stands for a newer program's file, which holds as long as SchemaVersion() stays below
        // 99.
        QVERIFY(query.exec(u"PRAGMA user_version = 99"_s));
        // An unfinished query would keep its statement active on the connection about to be
        // closed.
        query.finish();
        db.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed, hence the
    // block above.
    QSqlDatabase::removeDatabase(u"look"_s);
    {
        reader::MarkStore newer(file);
        QCOMPARE(newer.Status(), reader::StoreStatus::Newer);
        QVERIFY(!newer.BookId({"1-2-3", u"/b.txt"_s, "b"}));
    }
    // 34 bytes 200 times make 6800, well past the 100-byte header by which SQLite knows its files.
    const QByteArray garbage = QByteArray("not a database, but someone's file").repeated(200);
    QVERIFY(core::WriteFileBytes(file, garbage));
    // A log left from the old database could be applied to the new bytes when the file is opened,
    // and the comparison below would then fail for the wrong reason.
    QFile::remove(file + u"-wal"_s);
    QFile::remove(file + u"-shm"_s);
    reader::MarkStore damaged(file);
    QCOMPARE(damaged.Status(), reader::StoreStatus::Damaged);
    QVERIFY(!damaged.BookId({"1-2-3", u"/b.txt"_s, "b"}));
    QCOMPARE(core::ReadFileBytes(file), garbage);
    QVERIFY(!reader::StoreStatusMessage(reader::StoreStatus::Damaged, file).isEmpty());
}

void BookMarksTest::store_lockedFileRefusesChanges()
{
    DataFolder data;
    const QString file = data.Root() + reader::MarkStore::FileName();
    reader::MarkStore store(file);
    // Fetched before the lock is taken, so that the only call refused below is AddMark.
    const std::optional<qint64> book = store.BookId({"1-2-3", u"/b.txt"_s, "b"});
    QVERIFY(book);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"holder"_s);
        other.setDatabaseName(file);
        QVERIFY(other.open());
        // In WAL mode this shuts out other writers but not readers, so it is the writing that
        // fails.
        QVERIFY(QSqlQuery(other).exec(u"BEGIN EXCLUSIVE"_s));
        reader::Mark mark;
        mark.anchor.text = "x";
        QVERIFY(!store.AddMark(*book, mark));
        // The status follows the last failure and is not fixed when the store opens.
        QCOMPARE(store.Status(), reader::StoreStatus::Locked);
        QSqlQuery(other).exec(u"ROLLBACK"_s);
        other.close();
    }
    QSqlDatabase::removeDatabase(u"holder"_s);
}

QTEST_GUILESS_MAIN(BookMarksTest)
#include "bookmarks_test.moc"
