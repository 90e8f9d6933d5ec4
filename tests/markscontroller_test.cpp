/*
 * Checks that bookmarks, highlights and notes stay on their text while the book, its chapter split
 * or its shown form changes, and that reading time and pace are kept per book. Each controller
 * test writes a small book into a fresh data folder, opens it through Reader, and compares the
 * ranges handed to the fake view with the entries the controller lists. Where storage matters, one
 * Reader goes out of scope and a second is opened on the same folder, so only what reached the
 * database can carry over. The clock rows need no book and feed times straight to ReadingClock.
 */
#include "core/codepage.h"
#include "core/nativepath.h"
#include "fakeviews.h"
#include "reader/markscontroller.h"
#include "reader/readerstate.h"
#include "reader/readingclock.h"
#include "testsupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace testsupport;
using namespace Qt::StringLiterals;
using reader::MarkKind;
using reader::MarkOutcome;
using Answer = reader::ReaderView::Answer;

namespace {

// Three chapters of six numbered lines each: every line is unique, so a mark drawn anywhere
// but on its own text shows up as the wrong line.
QByteArray Book(const QByteArray &firstChapterExtra = {}, const QByteArray &thirdChapterExtra = {})
{
    // Text is built as GBK bytes, two to a Chinese character, so the offsets and lengths in these
    // tests count bytes, not characters.
    QByteArray text;
    for (int k = 1; k <= 3; ++k) {
        text += G("第") + QByteArray::number(k) + G("章 题") + QByteArray::number(k) + "\r\n";
        // The extra text goes between the heading and the first numbered line, so it pushes all
        // six lines of its chapter down and leaves the heading where it was.
        if (k == 1)
            text += firstChapterExtra;
        if (k == 3)
            text += thirdChapterExtra;
        for (int line = 1; line <= 6; ++line)
            text += G("正文") + QByteArray::number(k) + '.' + QByteArray::number(line) + G("，这一行只在这里。") + "\r\n";
    }
    return text;
}

// A reader over the fake view with its marks, as the window wires them.
struct Reader
{
    // The hook is set before OpenBook, so a page shown by the opening already reaches the marks.
    // It captures this Reader's address, so a Reader has to stay where it was built.
    Reader(const DataFolder &data, const QString &book)
        : state(view, data.Root(), data.Settings()), marks(state, view, data.Root())
    {
        state.SetPageShownHook([this] { marks.PageShown(); });
        view.path = book;
        state.OpenBook();
    }

    // The shown text a drawn range covers.
    QByteArray Drawn(const reader::MarkRange &range) const { return view.chapterText.mid(range.start, range.length); }

    // The order of these three matters: state is built on view, and marks on both. They are
    // destroyed in reverse, so marks can still use the other two while it goes away, which is when
    // the last reading time is written.
    FakeReaderView view;
    reader::ReaderState state;
    reader::MarksController marks;
};

} // namespace

class MarksControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test and each data row, so none of them sees the marks or
    // reading times of the one before.
    void init() { m_data = std::make_unique<DataFolder>(); }
    void marks_storedDrawnListedAndFoundAgainAfterTheBookChanged();
    void headingRule_marksFollowTheNewSplit();
    void bookmark_secondCtrlDOnTheLineTakesItAway();
    void remove_undoBringsTheMarkBack();
    void jump_showsTheMarkedTextSelected();
    void marks_drawnWhereTheShownTextPutsThem();
    void deletedText_listedAsLostAndNotDrawn();
    void unusableDatabase_saidOnceWhileReadingGoesOn_data();
    void unusableDatabase_saidOnceWhileReadingGoesOn();
    void readingClock_countsOnlyActivePaging_data();
    void readingClock_countsOnlyActivePaging();
    void readingTime_writtenPerBookIntoTheDatabase();
    void pace_keptForTheBooksNextSession();

private:
    std::unique_ptr<DataFolder> m_data;
};

void MarksControllerTest::marks_storedDrawnListedAndFoundAgainAfterTheBookChanged()
{
    const QString path = m_data->Book(u"长夜.txt"_s, Book());
    qint64 highlightId = 0;
    {
        Reader reader(*m_data, path);
        reader.state.ShowChapter(3);
        QVERIFY(reader.view.marks.isEmpty());
        // One line down moves the top from the heading to 正文3.1, which is the line the bookmark is
        // then expected on.
        reader.state.ReadOn(reader::ReaderView::Scroll::LineDown);
        QCOMPARE(reader.marks.BookmarkTop(), MarkOutcome::Added);
        const QByteArray words = G("正文3.4，这一行");
        const qsizetype at = reader.view.chapterText.indexOf(words);
        // MarkShown takes an offset and a length in the shown chapter text. The words are 15 bytes
        // long: six Chinese characters and the comma at two bytes, less one for the comma counted
        // once, plus the three of "3.4".
        QCOMPARE(reader.marks.MarkShown(MarkKind::Highlight, at, words.size(), 2), MarkOutcome::Added);
        QCOMPARE(reader.view.marks.size(), 2);
        QCOMPARE(reader.view.marks[0].kind, MarkKind::Bookmark);
        QVERIFY(reader.Drawn(reader.view.marks[0]).startsWith(G("正文3.1，")));
        QCOMPARE(reader.view.marks[1].kind, MarkKind::Highlight);
        QCOMPARE(reader.view.marks[1].colour, 2);
        QCOMPARE(reader.Drawn(reader.view.marks[1]), words);
        const QList<reader::MarkEntry> entries = reader.marks.Entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[1].chapter, 3);
        QCOMPARE(entries[1].chapterTitle, G("第3章 题3"));
        QCOMPARE(entries[1].text, words);
        highlightId = entries[1].id;
        // Shown in traditional script, the list names them as the page shows them.
        reader.state.SetScript(reader::ReaderState::Script::ToTraditional);
        QCOMPARE(reader.marks.Entries().value(1).chapterTitle, G("第3章 題3"));
        QCOMPARE(reader.marks.Entries().value(1).text, G("正文3.4，這一行"));
        reader.state.SetScript(reader::ReaderState::Script::AsStored);
        // Another page draws none of them.
        reader.state.ShowChapter(1);
        QVERIFY(reader.view.marks.isEmpty());
    }
    // A paragraph added to chapter 1 and one at the top of chapter 3 move both the book's and
    // the chapter's offsets of the marks: drawn at their old offsets they would cover other
    // lines.
    const QString edited = m_data->Book(u"长夜.txt"_s, Book(G("新加的一段。\r\n"), G("作者的话。\r\n")));
    // In GBK the paragraph added to chapter 1 takes 14 bytes and the one in chapter 3 takes 12,
    // line breaks included. The marks have thus moved 12 bytes within their chapter and 26 within
    // the book, and this Reader knows them only from the database.
    Reader reader(*m_data, edited);
    reader.state.ShowChapter(3);
    QCOMPARE(reader.view.marks.size(), 2);
    QVERIFY(reader.Drawn(reader.view.marks[0]).startsWith(G("正文3.1，")));
    QCOMPARE(reader.Drawn(reader.view.marks[1]), G("正文3.4，这一行"));
    // The same id shows that the stored mark was found again, not replaced by a new one.
    QCOMPARE(reader.marks.Entries().value(1).id, highlightId);
    QVERIFY(!reader.marks.Entries().value(1).lost);
}

void MarksControllerTest::headingRule_marksFollowTheNewSplit()
{
    Reader reader(*m_data, m_data->Book(u"长夜.txt"_s, Book()));
    reader.state.ShowChapter(3);
    const QByteArray words = G("正文3.4，这一行");
    reader.marks.MarkShown(MarkKind::Highlight, reader.view.chapterText.indexOf(words), words.size());
    // Split anew at every "正文k.4" line: the marked words now start the third chapter, at its
    // offset 0, where the old offset (in the old chapter 3, past its heading) is other text.
    reader.state.ApplyHeadingRule(u"^正文\\d\\.4"_s);
    // The rule matches 正文1.4, 正文2.4 and 正文3.4, so there are three chapters as before, though each
    // begins at another line. An unchanged count or chapter number says nothing about whether an
    // old offset still fits.
    QCOMPARE(reader.state.ChapterCount(), 3);
    const QList<reader::MarkEntry> entries = reader.marks.Entries();
    QCOMPARE(entries.size(), 1);
    QVERIFY(!entries[0].lost);
    QCOMPARE(entries[0].chapter, 3);
    reader.state.ShowChapter(entries[0].chapter);
    QCOMPARE(reader.view.marks.size(), 1);
    QCOMPARE(reader.view.marks[0].start, 0);
    QCOMPARE(reader.Drawn(reader.view.marks[0]), words);
}

void MarksControllerTest::bookmark_secondCtrlDOnTheLineTakesItAway()
{
    Reader reader(*m_data, m_data->Book(u"长夜.txt"_s, Book()));
    reader.state.ShowChapter(2);
    QCOMPARE(reader.marks.BookmarkTop(), MarkOutcome::Added);
    reader.state.ReadOn(reader::ReaderView::Scroll::LineDown);
    QCOMPARE(reader.marks.BookmarkTop(), MarkOutcome::Added);
    QCOMPARE(reader.view.marks.size(), 2);
    // The top line has not moved since the last call, so this one finds its own bookmark and
    // removes it. The bookmark on the heading, made before the line down, has to survive.
    QCOMPARE(reader.marks.BookmarkTop(), MarkOutcome::Removed);
    QCOMPARE(reader.view.marks.size(), 1);
    QCOMPARE(reader.Drawn(reader.view.marks[0]), G("第2章 题2"));
    QCOMPARE(reader.marks.Entries().size(), 1);
}

void MarksControllerTest::remove_undoBringsTheMarkBack()
{
    const QString path = m_data->Book(u"长夜.txt"_s, Book());
    {
        Reader reader(*m_data, path);
        const QByteArray words = G("正文1.2");
        // The two arguments after the length are the colour and the note's text, which the note
        // reads back below.
        QCOMPARE(reader.marks.MarkShown(MarkKind::Note, reader.view.chapterText.indexOf(words), words.size(), 0,
                                        G("记下")),
                 MarkOutcome::Added);
        QVERIFY(reader.view.marks.value(0).hasNote);
        const qint64 id = reader.marks.Entries().value(0).id;
        QVERIFY(reader.marks.Remove(id));
        QVERIFY(reader.view.marks.isEmpty());
        QVERIFY(reader.marks.Entries().isEmpty());
        QVERIFY(reader.marks.UndoRemove());
        // Undo restores the mark under its old id, so an id taken before the removal still works,
        // as the SetNote call below relies on.
        QCOMPARE(reader.marks.Entries().value(0).id, id);
        QCOMPARE(reader.marks.Entries().value(0).note, G("记下"));
        QCOMPARE(reader.Drawn(reader.view.marks.value(0)), words);
        // The one removal has been undone, so there is nothing left to bring back and the call
        // answers false.
        QVERIFY(!reader.marks.UndoRemove());
        QVERIFY(reader.marks.SetNote(id, G("改过")));
    }
    // What was undone and edited is what the database keeps.
    Reader again(*m_data, path);
    QCOMPARE(again.marks.Entries().size(), 1);
    QCOMPARE(again.marks.Entries().value(0).note, G("改过"));
}

void MarksControllerTest::jump_showsTheMarkedTextSelected()
{
    Reader reader(*m_data, m_data->Book(u"长夜.txt"_s, Book()));
    reader.state.ShowChapter(3);
    const QByteArray words = G("正文3.5");
    reader.marks.MarkShown(MarkKind::Highlight, reader.view.chapterText.indexOf(words), words.size());
    reader.state.ReadOn(reader::ReaderView::Scroll::LineDown);
    reader.state.ReadOn(reader::ReaderView::Scroll::LineDown);
    reader.marks.BookmarkTop();
    reader.state.ShowChapter(1);
    // The bookmark was made last but stands first, because two lines down from the heading is
    // 正文3.2, ahead of the highlighted 正文3.5. The entries follow the text, not the order of
    // marking.
    const QList<reader::MarkEntry> entries = reader.marks.Entries();
    QCOMPARE(entries.size(), 2);
    QVERIFY(reader.marks.Jump(entries[0].id));
    QCOMPARE(reader.state.CurrentChapter(), 3);
    QCOMPARE(reader.view.top, 2);  // a bookmark brings its line to the top
    // Leaving chapter 3 again makes the second jump open the chapter itself, not just move within
    // it.
    reader.state.ShowChapter(1);
    QVERIFY(reader.marks.Jump(entries[1].id));
    QCOMPARE(reader.state.CurrentChapter(), 3);
    QCOMPARE(reader.view.selection, words);
    // No mark has the id -1, so the jump is refused.
    QVERIFY(!reader.marks.Jump(-1));
}

void MarksControllerTest::marks_drawnWhereTheShownTextPutsThem()
{
    // Hard-wrapped lines are joined when shown: the shown text lacks the line breaks the cache
    // holds, so a mark drawn at its cache offsets would cover other characters.
    QByteArray book = G("第1章 甲\r\n");
    // The numbers run from 10 to 29, each with two digits, so 第25行 occurs once, on the sixteenth
    // of these lines. No line ends in a full stop, as with sentences cut by hard wrapping.
    for (int line = 0; line < 20; ++line)
        book += G("这是一行被硬换行截断的句子第") + QByteArray::number(line + 10) + G("行，还没完") + "\r\n";
    Reader reader(*m_data, m_data->Book(u"断行.txt"_s, book));
    reader.state.SetReflow(reader::ReaderState::Reflow::On);
    QVERIFY(reader.state.ReflowActive());
    const QByteArray words = G("第25行");
    const qsizetype at = reader.view.chapterText.indexOf(words);
    // This also catches the -1 that indexOf gives for words it does not find, before it is passed
    // on as an offset.
    QVERIFY(at > 0);
    QCOMPARE(reader.marks.MarkShown(MarkKind::Highlight, at, words.size()), MarkOutcome::Added);
    QCOMPARE(reader.Drawn(reader.view.marks.value(0)), words);
    // Shown again unjoined, the mark follows the text.
    reader.state.SetReflow(reader::ReaderState::Reflow::Off);
    QCOMPARE(reader.Drawn(reader.view.marks.value(0)), words);
}

void MarksControllerTest::deletedText_listedAsLostAndNotDrawn()
{
    const QString path = m_data->Book(u"长夜.txt"_s, Book());
    {
        Reader reader(*m_data, path);
        reader.state.ShowChapter(2);
        const QByteArray words = G("正文2.3，这一行只在这里。");
        reader.marks.MarkShown(MarkKind::Highlight, reader.view.chapterText.indexOf(words), words.size());
    }
    QByteArray changed = Book();
    // The line goes together with its line break, so 正文2.4 follows 正文2.2 directly. As each line is
    // unique, the marked words then stand nowhere else in the book.
    changed.replace(G("正文2.3，这一行只在这里。") + "\r\n", QByteArray());
    Reader reader(*m_data, m_data->Book(u"长夜.txt"_s, changed));
    reader.state.ShowChapter(2);
    QVERIFY(reader.view.marks.isEmpty());
    const QList<reader::MarkEntry> entries = reader.marks.Entries();
    QCOMPARE(entries.size(), 1);
    QVERIFY(entries[0].lost);
    // A lost mark has no place to go to, so the jump is refused although its id is still listed.
    QVERIFY(!reader.marks.Jump(entries[0].id));
}

void MarksControllerTest::unusableDatabase_saidOnceWhileReadingGoesOn_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("damaged") << false;
    QTest::newRow("locked by another program") << true;
}

void MarksControllerTest::unusableDatabase_saidOnceWhileReadingGoesOn()
{
    QFETCH(bool, locked);
    const QString file = m_data->Root() + reader::MarkStore::FileName();
    const QString holder = u"holder"_s;
    if (locked) {
        reader::MarkStore(file).Status();  // made, with its tables
        // The connection has a name of its own so that it can be fetched and removed at the end.
        // The local handle ends with this block, as removeDatabase must not be called while a
        // handle to the connection is alive.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, holder);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write.
        // The transaction stays open until the connection is closed below, so the lock holds for
        // the whole life of the Reader.
        QVERIFY(QSqlQuery(db).exec(u"BEGIN IMMEDIATE"_s));
    } else {
        // A SQLite file starts with a fixed header, which a run of x lacks, so this cannot be
        // opened as a database.
        WriteFile(file, QByteArray(8192, 'x'));
    }
    {
        Reader reader(*m_data, m_data->Book(u"长夜.txt"_s, Book()));
        // The heading is nine bytes: three Chinese characters at two each, two digits and a space.
        QCOMPARE(reader.view.chapterText.left(9), G("第1章 题1"));
        QCOMPARE(reader.view.messages.size(), 1);
        QVERIFY(reader.view.messages[0].startsWith(G(locked ? "书签数据库正被另一个程序使用" : "书签数据库已损坏")));
        QVERIFY(reader.view.messages[0].contains(core::NameAsGbk(file)));
        reader.state.NextChapter();
        QCOMPARE(reader.state.CurrentChapter(), 2);
        // Paging on must not repeat the message, so the count is still one.
        QCOMPARE(reader.view.messages.size(), 1);
        QCOMPARE(reader.marks.BookmarkTop(), MarkOutcome::NoBook);
    }
    if (locked) {
        QSqlDatabase::database(holder).close();
        QSqlDatabase::removeDatabase(holder);
    } else {
        // Compared after the Reader is gone, so a write made on its way out would show up too.
        QCOMPARE(ReadFile(file), QByteArray(8192, 'x'));  // left as it was
    }
}

void MarksControllerTest::readingClock_countsOnlyActivePaging_data()
{
    QTest::addColumn<QList<qint64>>("moves");        // times of the moves, ms
    QTest::addColumn<qint64>("leaveAt");             // the window left then; -1: not
    QTest::addColumn<QList<qint64>>("movesWhileAway");
    QTest::addColumn<qint64>("seconds");
    // The largest gap that still counts, taken from the clock itself so that the rows at the limit
    // follow it. Counted gaps given as plain numbers reach 30000 ms, so the limit must not fall
    // below that.
    const qint64 idle = reader::ReadingClock::IdleMs;
    // 61500 ms in all, which gives 61, as only whole seconds are returned.
    QTest::newRow("steady paging") << QList<qint64>{0, 20000, 45000, 61500} << qint64(-1) << QList<qint64>{} << qint64(61);
    // The first 10000 ms count, the gap of idle + 1 is dropped whole, and the last 5000 ms count
    // from the move that ended it: 10 + 5 = 15.
    QTest::newRow("a pause past the idle limit counts nothing")
        << QList<qint64>{0, 10000, 10000 + idle + 1, 10000 + idle + 5001} << qint64(-1) << QList<qint64>{} << qint64(15);
    QTest::newRow("a pause of exactly the limit counts") << QList<qint64>{0, idle} << qint64(-1) << QList<qint64>{}
                                                         << qint64(idle / 1000);
    // 30000 ms between the moves and 10000 more up to leaving make 40. The moves at 50000 and
    // 90000 come while the window is away and add nothing.
    QTest::newRow("counted up to leaving, not while away")
        << QList<qint64>{0, 30000} << qint64(40000) << QList<qint64>{50000, 90000} << qint64(40);
    // The step from 50000 back to 20000 adds nothing but becomes the new starting point, so the
    // move at 21000 adds one second.
    QTest::newRow("a clock that went back counts nothing") << QList<qint64>{50000, 20000, 21000} << qint64(-1)
                                                           << QList<qint64>{} << qint64(1);
}

void MarksControllerTest::readingClock_countsOnlyActivePaging()
{
    QFETCH(QList<qint64>, moves);
    QFETCH(qint64, leaveAt);
    QFETCH(QList<qint64>, movesWhileAway);
    QFETCH(qint64, seconds);
    reader::ReadingClock clock;
    for (const qint64 at : moves)
        clock.Moved(at);
    if (leaveAt >= 0)
        clock.SetActive(false, leaveAt);
    for (const qint64 at : movesWhileAway)
        clock.Moved(at);
    QCOMPARE(clock.TakeSeconds(), seconds);
    // Taking the seconds empties the clock, so the same time cannot be written twice.
    QCOMPARE(clock.TakeSeconds(), 0);
}

void MarksControllerTest::readingTime_writtenPerBookIntoTheDatabase()
{
    const QString first = m_data->Book(u"甲.txt"_s, Book());
    const QString second = m_data->Book(u"乙.txt"_s, Book(G("不同的一段。\r\n")));
    {
        Reader reader(*m_data, first);
        reader.marks.Paged(0);
        reader.marks.Paged(30000);
        reader.marks.Paged(70000);  // over a minute: written now
        // A second store on the same file sees only what has been written, so it shows that the 70
        // seconds were saved while the reader was still open.
        reader::MarkStore store(m_data->Root() + reader::MarkStore::FileName());
        const QList<reader::StoredBook> books = store.Books();
        QCOMPARE(books.size(), 1);
        QCOMPARE(books[0].secondsRead, 70);
        QVERIFY(books[0].lastRead > 0);
        reader.marks.Paged(80000);
        // Another book: the ten seconds read in the first are written to it, none to the new one.
        reader.view.path = second;
        reader.view.answer = Answer::No;
        reader.state.OpenBook();
        // The first move in the new book only starts its count. The ten seconds since 80000 go to
        // neither book: the first ends at 80 and the second gets the 5 between 90000 and 95000.
        reader.marks.Paged(90000);
        reader.marks.Paged(95000);
    }
    reader::MarkStore store(m_data->Root() + reader::MarkStore::FileName());
    const QList<reader::StoredBook> books = store.Books();
    QCOMPARE(books.size(), 2);
    QCOMPARE(books[0].name, G("甲"));
    QCOMPARE(books[0].secondsRead, 80);
    QCOMPARE(books[1].secondsRead, 5);  // written as the reader went away
}

void MarksControllerTest::pace_keptForTheBooksNextSession()
{
    const QString first = m_data->Book(u"甲.txt"_s, Book());
    const QString second = m_data->Book(u"乙.txt"_s, Book(G("不同的一段。\r\n")));
    {
        Reader reader(*m_data, first);
        QVERIFY(!reader.marks.EarlierPace());
        reader.marks.NotePace(4200.0);
    }
    // A new Reader has no pace of its own yet, so the value it gives can only come from the
    // database.
    Reader reader(*m_data, first);
    QCOMPARE(reader.marks.EarlierPace(), std::optional<double>(4200.0));
    // Another book has a pace of its own, none yet.
    reader.view.path = second;
    reader.view.answer = Answer::No;
    reader.state.OpenBook();
    // Makes sure the second book is really open, or the missing pace below would prove nothing
    // about it.
    QCOMPARE(reader.state.BookPath(), second);
    QVERIFY(!reader.marks.EarlierPace());
}

// The view is a fake, so no widgets and no display are needed. The .moc file is included because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(MarksControllerTest)
#include "markscontroller_test.moc"
