#include "core/booksplitter.h"
#include "core/cleaningrulesfile.h"
#include "core/codepage.h"
#include "core/inifile.h"
#include "core/paths.h"
#include "fakeviews.h"
#include "reader/bookshelf.h"
#include "reader/markscontroller.h"
#include "reader/markstore.h"
#include "reader/readerstate.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace testsupport;
using namespace Qt::StringLiterals;
using Answer = reader::ReaderView::Answer;

namespace {

// A reader over the fake view with its marks, as the window wires them.
struct Reader
{
    explicit Reader(const DataFolder &data) : state(view, data.Root(), data.Settings()), marks(state, view, data.Root())
    {
        state.SetPageShownHook([this] { marks.PageShown(); });
        view.answer = Answer::Yes;
    }
    void Open(const QString &path)
    {
        view.path = path;
        state.OpenBook();
    }

    FakeReaderView view;
    reader::ReaderState state;
    reader::MarksController marks;
};

const reader::ShelfBook *Named(const QList<reader::ShelfBook> &books, const char *name)
{
    for (const reader::ShelfBook &book : books)
        if (book.name == G(name))
            return &book;
    return nullptr;
}

QStringList Names(const QList<reader::ShelfBook> &books)
{
    QStringList names;
    for (const reader::ShelfBook &book : books)
        names << core::FromGbk(book.name);
    return names;
}

} // namespace

class BookshelfTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void books_everyTraceWithProgressCacheAndTime();
    void remove_deletesOnlyInsideTheDataFolder_data();
    void remove_deletesOnlyInsideTheDataFolder();
    void remove_withoutTheRecordKeepsPlaceMarksAndRules();
    void store_versionOneFileBroughtUpToDate();

private:
    // Two books read: 甲 to its last chapter with a mark and ten minutes' reading, 乙 only
    // opened, then its file deleted.
    void ReadTwoBooks();

    std::unique_ptr<DataFolder> m_data;
    QString m_first;
    QString m_second;
};

void BookshelfTest::init()
{
    m_data = std::make_unique<DataFolder>();
}

void BookshelfTest::ReadTwoBooks()
{
    m_first = m_data->Book(u"甲.txt"_s, MadeBook({.chapters = 4, .linesPerChapter = 3}));
    m_second = m_data->Book(u"乙.txt"_s, MadeBook({.chapters = 2, .linesPerChapter = 3, .bodyFill = G("不同")}));
    Reader reader(*m_data);
    reader.Open(m_second);
    reader.Open(m_first);
    reader.state.ShowChapter(4);
    QCOMPARE(reader.marks.BookmarkTop(), reader::MarkOutcome::Added);
    reader.marks.Paged(0);
    for (int minute = 1; minute <= 10; ++minute)
        reader.marks.Paged(minute * 60000);
    QVERIFY(reader.state.KeepPlace());
    QVERIFY(reader.state.ConfirmClose());
}

void BookshelfTest::books_everyTraceWithProgressCacheAndTime()
{
    ReadTwoBooks();
    QVERIFY(QFile::remove(m_second));
    // A cache folder nothing else names is a book too; a stray folder without an index is not.
    QList<QByteArray> titles;
    SplitInto(m_data->Book(u"丙.txt"_s, MadeBook({.chapters = 1})), m_data->Root(), titles);
    QDir().mkpath(m_data->Root() + u"杂物"_s);
    // A book named as the settings file has its folder under another name, its index by its own.
    SplitInto(m_data->Book(u"Configure.ini.txt"_s, MadeBook({.chapters = 2})), m_data->Root(), titles);

    reader::MarkStore store(m_data->Root() + reader::MarkStore::FileName());
    reader::Settings settingsFile(core::SettingsFileOf(m_data->Root()));
    reader::Bookshelf shelf(m_data->Root(), settingsFile, &store);
    const QList<reader::ShelfBook> books = shelf.Books(reader::ShelfOrder::LastRead);
    QCOMPARE(Names(books).size(), 4);
    const reader::ShelfBook *cacheOnly = Named(books, "丙");
    QVERIFY(cacheOnly && cacheOnly->hasCache && cacheOnly->path.isEmpty() && !cacheOnly->fileGone);
    QCOMPARE(cacheOnly->chapters, 1);
    const reader::ShelfBook *prefixed = Named(books, "Configure.ini");
    QVERIFY(prefixed && prefixed->hasCache);
    QCOMPARE(prefixed->chapters, 2);
    const reader::ShelfBook *first = Named(books, "甲");
    const reader::ShelfBook *second = Named(books, "乙");
    QVERIFY(first && second);
    QCOMPARE(first->path, m_first);
    QVERIFY(!first->fileGone);
    QVERIFY(second->fileGone);
    QCOMPARE(first->chapters, 4);
    QCOMPARE(second->chapters, 2);
    QVERIFY(first->hasCache);
    // The cache holds the book's bytes, its index beside them.
    QVERIFY(first->cacheBytes > QFileInfo(m_first).size());
    // At the top of the last of four chapters of one size: three quarters read.
    QVERIFY2(first->progress > 70 && first->progress < 80, qPrintable(QString::number(first->progress)));
    QCOMPARE(second->progress, 0.0);
    QCOMPARE(first->marks, 1);
    QCOMPARE(first->secondsRead, 600);
    QVERIFY(first->lastRead >= second->lastRead && first->lastRead > 0);

    QList<reader::ShelfBook> sorted = books;
    reader::Bookshelf::Sort(sorted, reader::ShelfOrder::Progress);
    QCOMPARE(Names(sorted).value(0), u"甲"_s);
    reader::Bookshelf::Sort(sorted, reader::ShelfOrder::LastRead);
    for (qsizetype k = 1; k < sorted.size(); ++k)
        QVERIFY(sorted[k - 1].lastRead >= sorted[k].lastRead);

    // Its cache removed, a book known by its cache alone stays on the shelf while its folder
    // keeps its rules, so that they can still be removed from here.
    QVERIFY(core::KeepCleaningRules(core::BookCleaningFile(cacheOnly->cacheDir), G("净化"), {{u"广告"_s, {}}}));
    QCOMPARE(shelf.Remove(*cacheOnly, false), reader::ShelfRemoval::Removed);
    const QList<reader::ShelfBook> afterRemoval = shelf.Books();
    const reader::ShelfBook *rulesOnly = Named(afterRemoval, "丙");
    QVERIFY(rulesOnly && !rulesOnly->hasCache && rulesOnly->cleaningRules == 1);

    const QByteArray question = reader::Bookshelf::RemovalQuestion(*first);
    QVERIFY(question.contains(G("[甲]")));
    QVERIFY(question.contains(G("1 条书签和笔记")));
    QVERIFY(question.contains(G("10 分钟阅读时间")));
}

void BookshelfTest::remove_deletesOnlyInsideTheDataFolder_data()
{
    QTest::addColumn<bool>("linkAtTheFolder");
    QTest::newRow("links inside the cache folder") << false;
    QTest::newRow("a link standing at the cache folder's name") << true;
}

void BookshelfTest::remove_deletesOnlyInsideTheDataFolder()
{
    QFETCH(bool, linkAtTheFolder);
    ReadTwoBooks();
    // Outside the data folder: a folder with a file, and a file of its own. Links to them
    // inside the book's cache would lead a removal that follows links to delete them.
    const QString outside = m_data->Path(u"outside/"_s);
    WriteFile(outside + u"keep.txt"_s, "mine");
    WriteFile(m_data->Path(u"alone.txt"_s), "mine too");
    reader::MarkStore store(m_data->Root() + reader::MarkStore::FileName());
    reader::Settings settingsFile(core::SettingsFileOf(m_data->Root()));
    reader::Bookshelf shelf(m_data->Root(), settingsFile, &store);
    const reader::ShelfBook book = *Named(shelf.Books(), "甲");
    const QString cache = book.cacheDir;
    if (linkAtTheFolder) {
        QVERIFY(QDir(cache).removeRecursively());
        QVERIFY(QFile::link(outside, cache.chopped(1)));
    } else {
        QVERIFY(QFile::link(outside, cache + u"linked"_s));
        QVERIFY(QFile::link(m_data->Path(u"alone.txt"_s), cache + u"alone.txt"_s));
        QDir().mkpath(cache + u"inner"_s);
        QVERIFY(QFile::link(outside, cache + u"inner/deeper"_s));
    }

    QCOMPARE(shelf.Remove(book, true), reader::ShelfRemoval::Removed);
    QVERIFY(!QFileInfo::exists(cache) && !QFileInfo(cache.chopped(1)).isSymLink());
    QCOMPARE(ReadFile(outside + u"keep.txt"_s), QByteArray("mine"));
    QCOMPARE(ReadFile(m_data->Path(u"alone.txt"_s)), QByteArray("mine too"));
    QCOMPARE(ReadFile(m_first), MadeBook({.chapters = 4, .linesPerChapter = 3}));
    // The other book keeps its cache; the removed one's record, marks and time are gone.
    QVERIFY(QFileInfo::exists(core::BookDirOf(m_data->Root(), u"乙"_s)));
    const QString settings = m_data->Settings();
    QVERIFY(core::ReadIniText(settings, G("阅读记录"), G("甲")).isEmpty());
    QVERIFY(core::ReadIniText(settings, G("自动位置"), G("甲")).isEmpty());
    QVERIFY(core::ReadIniText(settings, G("阅读记录"), G("上次阅读")).isEmpty());
    QCOMPARE(core::FromGbk(core::ReadIniText(settings, G("最近阅读"), "1")), m_second);
    QVERIFY(core::ReadIniText(settings, G("最近阅读"), "2").isEmpty());
    const QList<reader::ShelfBook> left = shelf.Books();
    QCOMPARE(Names(left), QStringList{u"乙"_s});
    QCOMPARE(store.Books().size(), 1);
}

void BookshelfTest::remove_withoutTheRecordKeepsPlaceMarksAndRules()
{
    ReadTwoBooks();
    reader::MarkStore store(m_data->Root() + reader::MarkStore::FileName());
    reader::Settings settingsFile(core::SettingsFileOf(m_data->Root()));
    reader::Bookshelf shelf(m_data->Root(), settingsFile, &store);
    // Rules made for the book are kept in its folder, and no part of its cache.
    const QString cacheDir = Named(shelf.Books(), "甲")->cacheDir;
    const QString rules = core::BookCleaningFile(cacheDir);
    QVERIFY(core::KeepCleaningRules(rules, G("净化"), {{u"本章未完"_s, {}}, {u"广告"_s, {}}}));
    const reader::ShelfBook book = *Named(shelf.Books(), "甲");
    QCOMPARE(book.cleaningRules, 2);
    QVERIFY(reader::Bookshelf::RemovalQuestion(book).contains(G("本书的 2 条净化规则")));
    QCOMPARE(shelf.Remove(book, false), reader::ShelfRemoval::Removed);
    QCOMPARE(QDir(cacheDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{u".place"_s, u".record"_s, u"净化规则.ini"_s}));
    QCOMPARE(core::ReadCleaningRules(rules, G("净化")).size(), 2);
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读记录"), G("甲")), QByteArray("4"));
    // Still on the shelf by its record and marks, without a cache now.
    const QList<reader::ShelfBook> books = shelf.Books();
    const reader::ShelfBook *kept = Named(books, "甲");
    QVERIFY(kept && !kept->hasCache);
    QCOMPARE(kept->marks, 1);
    // With its record the book's own files go too, and its folder.
    QCOMPARE(shelf.Remove(*kept, true), reader::ShelfRemoval::Removed);
    QVERIFY(!QFileInfo::exists(cacheDir));
    // A name that is no folder of the data folder is refused.
    reader::ShelfBook stray = book;
    stray.cacheDir = m_data->Path(u"outside/"_s);
    QCOMPARE(shelf.Remove(stray, true), reader::ShelfRemoval::NotInside);
    stray.cacheDir = m_data->Root() + u"../"_s;
    QCOMPARE(shelf.Remove(stray, true), reader::ShelfRemoval::NotInside);
}

void BookshelfTest::store_versionOneFileBroughtUpToDate()
{
    // A file of the first version, as the reader wrote it before books had a last-read time:
    // its marks must stay and the shelf must read it.
    const QString file = m_data->Root() + reader::MarkStore::FileName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"v1"_s);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        for (const QString &statement :
             {u"CREATE TABLE books (id INTEGER PRIMARY KEY, file_print BLOB, path BLOB, name BLOB,"
              " placed_under BLOB NOT NULL DEFAULT x'')"_s,
              u"CREATE TABLE marks (id INTEGER PRIMARY KEY, book INTEGER NOT NULL REFERENCES books(id)"
              " ON DELETE CASCADE, kind INTEGER NOT NULL, offset INTEGER NOT NULL, text BLOB NOT NULL,"
              " before BLOB NOT NULL, after BLOB NOT NULL, note BLOB NOT NULL DEFAULT x'',"
              " colour INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL, lost INTEGER NOT NULL DEFAULT 0)"_s,
              u"CREATE TABLE reading_time (book INTEGER NOT NULL REFERENCES books(id) ON DELETE CASCADE,"
              " day TEXT NOT NULL, seconds INTEGER NOT NULL, PRIMARY KEY (book, day))"_s,
              u"INSERT INTO books (id, file_print, path, name) VALUES (1, x'01', '/书/旧.txt', x'bec9')"_s,
              u"INSERT INTO marks (book, kind, offset, text, before, after, created) VALUES (1, 0, 5, x'41', x'', x'', 1)"_s,
              u"INSERT INTO reading_time VALUES (1, '2026-12-01', 90)"_s, u"PRAGMA user_version = 1"_s})
            QVERIFY2(QSqlQuery(db).exec(statement), qPrintable(statement));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"v1"_s);
    reader::MarkStore store(file);
    const QList<reader::StoredBook> books = store.Books();
    QCOMPARE(store.Status(), reader::StoreStatus::Ok);
    QCOMPARE(books.size(), 1);
    QCOMPARE(books[0].marks, 1);
    QCOMPARE(books[0].secondsRead, 90);
    QCOMPARE(books[0].lastRead, 0);
    QVERIFY(store.TouchBook(1, 1234));
    QCOMPARE(store.Books().value(0).lastRead, 1234);
    QCOMPARE(reader::MarkStore::SchemaVersion(), 3);
}

QTEST_GUILESS_MAIN(BookshelfTest)
#include "bookshelf_test.moc"
