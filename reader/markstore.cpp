/*
 * Keeps books, their marks and their reading time in one SQLite file through Qt's SQL classes. The
 * constructor opens the file, has SQLite check it and brings its tables up to date, and leaves the
 * outcome in m_status. Every change of rows then goes through InTransaction, which refuses work
 * when that status rules the file out and updates it by how the work went; the reads test the same
 * status and give empty results. No database handle is kept as a member: each method looks the
 * connection up by the name in m_connection. BookId comes first in use, since the id it gives is
 * what the marks, the pace and the reading time are filed under.
 */
#include "markstore.h"

#include "core/codepage.h"
#include "core/nativepath.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace reader {
namespace {

using namespace Qt::StringLiterals;

// Each version's statements bring a file of the version before to it; a new version adds an
// entry and never changes an old one.
const QList<QStringList> &Migrations()
{
    // Entry n takes a file from user_version n to n + 1. A new file has version 0 and runs all
    // three entries; a file at version 1 already has its tables and gets only last_read and pace.
    static const QList<QStringList> migrations = {
        {
            u"CREATE TABLE books (id INTEGER PRIMARY KEY, file_print BLOB, path BLOB, name BLOB,"
            " placed_under BLOB NOT NULL DEFAULT x'')"_s,
            u"CREATE INDEX books_by_print ON books(file_print)"_s,
            u"CREATE INDEX books_by_path ON books(path)"_s,
            u"CREATE INDEX books_by_name ON books(name)"_s,
            u"CREATE TABLE marks (id INTEGER PRIMARY KEY, book INTEGER NOT NULL REFERENCES books(id)"
            " ON DELETE CASCADE, kind INTEGER NOT NULL, offset INTEGER NOT NULL, text BLOB NOT NULL,"
            " before BLOB NOT NULL, after BLOB NOT NULL, note BLOB NOT NULL DEFAULT x'',"
            " colour INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL, lost INTEGER NOT NULL DEFAULT 0)"_s,
            u"CREATE INDEX marks_by_book ON marks(book, offset)"_s,
            u"CREATE TABLE reading_time (book INTEGER NOT NULL REFERENCES books(id) ON DELETE CASCADE,"
            " day TEXT NOT NULL, seconds INTEGER NOT NULL, PRIMARY KEY (book, day))"_s,
        },
        {
            // When each book was last opened, for the bookshelf.
            u"ALTER TABLE books ADD COLUMN last_read INTEGER NOT NULL DEFAULT 0"_s,
        },
        {
            // The reader's pace in each book, so that the next session starts from it.
            u"ALTER TABLE books ADD COLUMN pace REAL NOT NULL DEFAULT 0"_s,
        },
    };
    return migrations;
}

QString NewConnectionName()
{
    // Qt keeps connections in one table for the whole process, and adding a name a second time
    // replaces the first connection. Counting up gives two stores open at once a connection each.
    static QAtomicInteger<int> counter;
    return u"moyexuan-marks-"_s + QString::number(counter.fetchAndAddRelaxed(1));
}

// SQLITE_BUSY and SQLITE_LOCKED: another connection holds the file.
bool IsLocked(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    return code == u"5"_s || code == u"6"_s;
}

// A default-made QByteArray is null, while QByteArray("") is empty but not null, so it is stored
// as a blob of length zero. The NOT NULL columns of marks (text, before, after, note) would refuse
// the insert otherwise.
QVariant Blob(const QByteArray &bytes)
{
    // An empty QByteArray would be bound as NULL; the columns hold empty blobs instead.
    return bytes.isNull() ? QVariant(QByteArray("")) : QVariant(bytes);
}

} // namespace

// The order of the steps matters: the check comes before anything is written, and the tables are
// brought up to date last, with the connection's settings in place. A step that fails leaves its
// reason in m_status and the object still stands, so the caller asks Status instead of catching an
// exception.
MarkStore::MarkStore(const QString &databasePath) : m_connection(NewConnectionName())
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
    db.setDatabaseName(databasePath);
    // Options take effect only when set before open. SQLite waits up to 1500 ms for another
    // connection's lock before it reports the file busy.
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=1500"_s);
    // SQLite opens a file without reading its content, so this catches a path that cannot be
    // opened; a file that is no database shows up only in the check below.
    if (!db.open()) {
        m_status = StoreStatus::Unwritable;
        return;
    }
    QSqlQuery check(db);
    if (!check.exec(u"PRAGMA quick_check"_s) || !check.next()) {
        m_status = IsLocked(check.lastError()) ? StoreStatus::Locked : StoreStatus::Damaged;
        return;
    }
    // quick_check gives the single row "ok" when it finds nothing wrong, and otherwise rows that
    // describe the problems, so the first row is enough to decide.
    if (check.value(0).toString() != u"ok"_s) {
        m_status = StoreStatus::Damaged;
        return;
    }
    // A statement still open would keep the journal mode from changing.
    check.finish();
    QSqlQuery(db).exec(u"PRAGMA journal_mode=WAL"_s);
    // In WAL mode this keeps the file whole on any crash; only the last commits may be lost
    // to a power cut, and a commit needs no flush to the disk (reading time is written often).
    QSqlQuery(db).exec(u"PRAGMA synchronous=NORMAL"_s);
    // SQLite leaves foreign keys off for each new connection, and without them ON DELETE CASCADE
    // does nothing: RemoveBook would leave the book's marks and reading time behind. The setting
    // is ignored inside a transaction, so it has to come before Migrate.
    QSqlQuery(db).exec(u"PRAGMA foreign_keys=ON"_s);
    Migrate();
}

MarkStore::~MarkStore()
{
    // The handle is a temporary that is gone at the end of this statement. removeDatabase expects
    // that no handle to the connection is left, so don't keep this one in a local variable.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

int MarkStore::SchemaVersion()
{
    return int(Migrations().size());
}

// Runs the entries of Migrations the file has not had yet, each in its own transaction. A file at
// version 1 runs entries 1 and 2 and ends at version 3. If entry 2 fails, the file stays at
// version 2 and the next opening goes on from there.
bool MarkStore::Migrate()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery version(db);
    if (!version.exec(u"PRAGMA user_version"_s) || !version.next()) {
        m_status = IsLocked(version.lastError()) ? StoreStatus::Locked : StoreStatus::Damaged;
        return false;
    }
    const int current = version.value(0).toInt();
    // A version above ours may have tables these statements don't know. Newer is not a status
    // Usable accepts, so reads and changes stop from here on.
    if (current > SchemaVersion()) {
        m_status = StoreStatus::Newer;
        return false;
    }
    for (int next = current; next < SchemaVersion(); ++next) {
        const bool done = InTransaction([&] {
            for (const QString &statement : Migrations()[next])
                if (!QSqlQuery(db).exec(statement))
                    return false;
            return QSqlQuery(db).exec(u"PRAGMA user_version = "_s + QString::number(next + 1));
        });
        if (!done) {
            // InTransaction has already set Locked if the file was busy, and that reason is kept.
            // Any other failure leaves the status at Ok and is reported as Unwritable.
            if (m_status == StoreStatus::Ok)
                m_status = StoreStatus::Unwritable;
            return false;
        }
    }
    return true;
}

bool MarkStore::Usable() const
{
    // Locked counts as usable because it may pass: the next change tries BEGIN again, and a commit
    // sets the status back to Ok.
    return m_status == StoreStatus::Ok || m_status == StoreStatus::Locked;
}

// Runs work between BEGIN and COMMIT and tells whether its changes were stored. The work must use
// this store's connection and report failure by returning false, which undoes all it did. It must
// not call InTransaction itself, as SQLite refuses a BEGIN inside a transaction.
bool MarkStore::InTransaction(const std::function<bool()> &work)
{
    if (!Usable())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // BEGIN IMMEDIATE takes the write lock at once, so a busy file fails here and not halfway.
    QSqlQuery begin(db);
    if (!begin.exec(u"BEGIN IMMEDIATE"_s)) {
        if (IsLocked(begin.lastError()))
            m_status = StoreStatus::Locked;
        return false;
    }
    if (work() && QSqlQuery(db).exec(u"COMMIT"_s)) {
        m_status = StoreStatus::Ok;
        return true;
    }
    // Reached when the work failed and also when COMMIT did. A refused COMMIT can leave the
    // transaction open, and the next BEGIN would then fail.
    QSqlQuery(db).exec(u"ROLLBACK"_s);
    return false;
}

std::optional<qint64> MarkStore::BookId(const BookIdentity &book)
{
    if (!Usable())
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QByteArray path = book.path.toUtf8();
    std::optional<qint64> id;
    // Tried from the surest to the weakest. A renamed book with the same bytes is found by its
    // print; one edited in place has a new print and is found by its path; one both edited and
    // moved is found by its name. If several rows match, the one with the lowest id is taken.
    const std::pair<const char16_t *, QByteArray> ways[] = {
        {u"SELECT id FROM books WHERE file_print = ? ORDER BY id LIMIT 1", book.filePrint},
        {u"SELECT id FROM books WHERE path = ? ORDER BY id LIMIT 1", path},
        {u"SELECT id FROM books WHERE name = ? ORDER BY id LIMIT 1", book.name},
    };
    for (const auto &[sql, key] : ways) {
        // An unknown value is stored as an empty blob, so searching with an empty key would match
        // some other book that lacks the same value.
        if (key.isEmpty())
            continue;
        QSqlQuery find(db);
        find.prepare(QString::fromUtf16(sql));
        find.addBindValue(Blob(key));
        if (find.exec() && find.next()) {
            id = find.value(0).toLongLong();
            break;
        }
    }
    const bool stored = InTransaction([&] {
        QSqlQuery write(db);
        if (id)
            write.prepare(u"UPDATE books SET file_print = ?, path = ?, name = ? WHERE id = ?"_s);
        else
            write.prepare(u"INSERT INTO books (file_print, path, name) VALUES (?, ?, ?)"_s);
        // Values are bound by position. The first three placeholders are the same in both
        // statements, and only the UPDATE has a fourth, the id, which must therefore come last.
        write.addBindValue(Blob(book.filePrint));
        write.addBindValue(Blob(path));
        write.addBindValue(Blob(book.name));
        if (id)
            write.addBindValue(*id);
        if (!write.exec())
            return false;
        if (!id)
            id = write.lastInsertId().toLongLong();
        return true;
    });
    // The id of a new row is set before the COMMIT, so after a rollback it belongs to no row; it
    // is given out only once stored. A known book whose update fails gives nothing either.
    return stored ? id : std::nullopt;
}

// Empty for an unknown book and for a store that cannot be used, as well as for a book whose marks
// have not been placed yet, where the column still has its default.
QByteArray MarkStore::PlacedUnder(qint64 bookId)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(u"SELECT placed_under FROM books WHERE id = ?"_s);
    query.addBindValue(bookId);
    return Usable() && query.exec() && query.next() ? query.value(0).toByteArray() : QByteArray();
}

QList<Mark> MarkStore::Marks(qint64 bookId)
{
    QList<Mark> marks;
    if (!Usable())
        return marks;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    query.prepare(u"SELECT id, kind, offset, text, before, after, note, colour, created, lost FROM marks"
                  " WHERE book = ? ORDER BY offset, id"_s);
    query.addBindValue(bookId);
    if (!query.exec())
        return marks;
    while (query.next()) {
        Mark mark;
        mark.id = query.value(0).toLongLong();
        // A number outside the known kinds is brought to the nearest one before the cast: 7 is
        // read as 2 and -1 as 0.
        mark.kind = MarkKind(std::clamp(query.value(1).toInt(), 0, 2));
        mark.anchor.offset = query.value(2).toLongLong();
        mark.anchor.text = query.value(3).toByteArray();
        mark.anchor.before = query.value(4).toByteArray();
        mark.anchor.after = query.value(5).toByteArray();
        mark.note = query.value(6).toByteArray();
        mark.colour = query.value(7).toInt();
        mark.created = query.value(8).toLongLong();
        mark.lost = query.value(9).toBool();
        marks.append(mark);
    }
    return marks;
}

namespace {

// Shared by AddMark and RestoreMark, which call it inside a transaction. The id is the last column
// when it is given, so the ten values before it are bound alike in both cases. newId may be null
// when the caller has no use for it.
bool InsertMark(QSqlDatabase db, qint64 bookId, const Mark &mark, bool withId, qint64 *newId)
{
    QSqlQuery insert(db);
    insert.prepare(withId ? u"INSERT INTO marks (book, kind, offset, text, before, after, note, colour, created, lost, id)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s
                          : u"INSERT INTO marks (book, kind, offset, text, before, after, note, colour, created, lost)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    insert.addBindValue(bookId);
    insert.addBindValue(int(mark.kind));
    insert.addBindValue(mark.anchor.offset);
    insert.addBindValue(Blob(mark.anchor.text));
    insert.addBindValue(Blob(mark.anchor.before));
    insert.addBindValue(Blob(mark.anchor.after));
    insert.addBindValue(Blob(mark.note));
    insert.addBindValue(mark.colour);
    insert.addBindValue(mark.created);
    insert.addBindValue(mark.lost ? 1 : 0);
    if (withId)
        insert.addBindValue(mark.id);
    if (!insert.exec())
        return false;
    if (newId)
        *newId = insert.lastInsertId().toLongLong();
    return true;
}

} // namespace

// The id in mark is ignored: the database chooses one, and it is returned only after the commit.
std::optional<qint64> MarkStore::AddMark(qint64 bookId, const Mark &mark)
{
    qint64 id = 0;
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!InTransaction([&] { return InsertMark(db, bookId, mark, false, &id); }))
        return std::nullopt;
    return id;
}

// Fails when the id is in use, since the primary key allows one row for each id.
bool MarkStore::RestoreMark(qint64 bookId, const Mark &mark)
{
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    return InTransaction([&] { return InsertMark(db, bookId, mark, true, nullptr); });
}

bool MarkStore::SetNote(qint64 markId, const QByteArray &note)
{
    return InTransaction([&] {
        QSqlQuery update(QSqlDatabase::database(m_connection, false));
        update.prepare(u"UPDATE marks SET note = ? WHERE id = ?"_s);
        update.addBindValue(Blob(note));
        update.addBindValue(markId);
        // An UPDATE that matches no row still succeeds in SQL, so the count is what makes an
        // unknown id fail. Writing the note a mark already has counts as one row and passes.
        return update.exec() && update.numRowsAffected() == 1;
    });
}

bool MarkStore::RemoveMark(qint64 markId)
{
    return InTransaction([&] {
        QSqlQuery remove(QSqlDatabase::database(m_connection, false));
        remove.prepare(u"DELETE FROM marks WHERE id = ?"_s);
        remove.addBindValue(markId);
        return remove.exec() && remove.numRowsAffected() == 1;
    });
}

// Writes only the offset and the lost flag; the anchor's text and the note stay as stored. With an
// empty list just the split is recorded. Both parts share one transaction because offsets mean
// something only under the split they were found in.
bool MarkStore::PlaceMarks(qint64 bookId, const QList<Mark> &marks, const QByteArray &splitPrint)
{
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    return InTransaction([&] {
        QSqlQuery update(db);
        update.prepare(u"UPDATE marks SET offset = ?, lost = ? WHERE id = ? AND book = ?"_s);
        // The prepared statement is used again for each mark: after exec, addBindValue starts over
        // at the first placeholder. A mark whose row is gone matches nothing and does not stop the
        // others.
        for (const Mark &mark : marks) {
            update.addBindValue(mark.anchor.offset);
            update.addBindValue(mark.lost ? 1 : 0);
            update.addBindValue(mark.id);
            update.addBindValue(bookId);
            if (!update.exec())
                return false;
        }
        QSqlQuery book(db);
        book.prepare(u"UPDATE books SET placed_under = ? WHERE id = ?"_s);
        book.addBindValue(Blob(splitPrint));
        book.addBindValue(bookId);
        return book.exec();
    });
}

bool MarkStore::AddReadingTime(qint64 bookId, const QString &day, int seconds)
{
    return InTransaction([&] {
        QSqlQuery add(QSqlDatabase::database(m_connection, false));
        // The key is the book and the day, so a second write on the same day adds to the row: 60
        // seconds and then 45 leave 105. The bare seconds is the stored value, excluded.seconds
        // the one being inserted.
        add.prepare(u"INSERT INTO reading_time (book, day, seconds) VALUES (?, ?, ?)"
                    " ON CONFLICT(book, day) DO UPDATE SET seconds = seconds + excluded.seconds"_s);
        add.addBindValue(bookId);
        add.addBindValue(day);
        add.addBindValue(seconds);
        return add.exec();
    });
}

// The rows are not counted here, so an unknown id changes nothing and still returns true. SetPace
// does the same.
bool MarkStore::TouchBook(qint64 bookId, qint64 when)
{
    return InTransaction([&] {
        QSqlQuery update(QSqlDatabase::database(m_connection, false));
        update.prepare(u"UPDATE books SET last_read = ? WHERE id = ?"_s);
        update.addBindValue(when);
        update.addBindValue(bookId);
        return update.exec();
    });
}

bool MarkStore::SetPace(qint64 bookId, double bytesPerMinute)
{
    return InTransaction([&] {
        QSqlQuery update(QSqlDatabase::database(m_connection, false));
        update.prepare(u"UPDATE books SET pace = ? WHERE id = ?"_s);
        update.addBindValue(bytesPerMinute);
        update.addBindValue(bookId);
        return update.exec();
    });
}

// 0 stands for a pace not learnt yet (the column's default), for an unknown book and for a store
// that cannot be used.
double MarkStore::Pace(qint64 bookId)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(u"SELECT pace FROM books WHERE id = ?"_s);
    query.addBindValue(bookId);
    return Usable() && query.exec() && query.next() ? query.value(0).toDouble() : 0;
}

QList<StoredBook> MarkStore::Books()
{
    QList<StoredBook> books;
    if (!Usable())
        return books;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    // The time and the marks are summed in separate subqueries, since joining both tables would
    // pair every day with every mark: 2 days and 3 marks would make 6 rows and count each several
    // times. SUM over no rows is NULL, which COALESCE turns into 0. Lost marks are counted too,
    // and the order is by id, not by when a book was last read.
    if (!query.exec(u"SELECT id, path, name, last_read,"
                    " (SELECT COALESCE(SUM(seconds), 0) FROM reading_time WHERE book = books.id),"
                    " (SELECT COUNT(*) FROM marks WHERE book = books.id) FROM books ORDER BY id"_s))
        return books;
    while (query.next()) {
        StoredBook book;
        book.id = query.value(0).toLongLong();
        book.path = QString::fromUtf8(query.value(1).toByteArray());
        book.name = query.value(2).toByteArray();
        book.lastRead = query.value(3).toLongLong();
        book.secondsRead = query.value(4).toLongLong();
        book.marks = query.value(5).toInt();
        books.append(book);
    }
    return books;
}

// Removing a book that is not there counts as success, unlike RemoveMark, which wants exactly one
// row gone.
bool MarkStore::RemoveBook(qint64 bookId)
{
    return InTransaction([&] {
        // The marks and the reading time go with the book (ON DELETE CASCADE).
        QSqlQuery remove(QSqlDatabase::database(m_connection, false));
        remove.prepare(u"DELETE FROM books WHERE id = ?"_s);
        remove.addBindValue(bookId);
        return remove.exec();
    });
}

qint64 MarkStore::ReadingSeconds(qint64 bookId)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(u"SELECT COALESCE(SUM(seconds), 0) FROM reading_time WHERE book = ?"_s);
    query.addBindValue(bookId);
    return Usable() && query.exec() && query.next() ? query.value(0).toLongLong() : 0;
}

QByteArray StoreStatusMessage(StoreStatus status, const QString &path)
{
    // The message is GBK bytes, so the path is converted to GBK before it is joined on.
    const QByteArray shown = core::NameAsGbk(path);
    // There is no default case, so a compiler that checks switches over enums can point out a
    // status added later without a message. Ok leaves the switch and gives the empty text at the
    // end.
    switch (status) {
    case StoreStatus::Ok:
        break;
    case StoreStatus::Locked:
        return core::Gbk(u"书签数据库正被另一个程序使用，书签和笔记暂时不能修改：") + shown;
    case StoreStatus::Damaged:
        return core::Gbk(u"书签数据库已损坏，书签和笔记暂不可用（文件保持原样，可备份后删除）：") + shown;
    case StoreStatus::Unwritable:
        return core::Gbk(u"书签数据库无法打开或写入，书签和笔记暂不可用：") + shown;
    case StoreStatus::Newer:
        return core::Gbk(u"书签数据库由更新版本的墨页轩创建，这个版本不能使用它：") + shown;
    }
    return {};
}

} // namespace reader
