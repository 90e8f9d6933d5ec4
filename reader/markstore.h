#pragma once

#include "markrange.h"

#include "core/paths.h"
#include "core/textanchor.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace reader {

struct Mark
{
    qint64 id = 0;
    MarkKind kind = MarkKind::Bookmark;
    core::TextAnchor anchor;  // its offset is in the whole book's text as last found
    QByteArray note;          // GBK; empty for none
    int colour = 0;           // index of the highlight colour
    qint64 created = 0;       // seconds since the epoch
    bool lost = false;        // its text was not found in the book as it is now
};

// What a book is known by: its file's fingerprint (so a copy or a renamed file keeps its
// marks), its path and its name (so an edited book still finds them).
struct BookIdentity
{
    QByteArray filePrint;  // the book file's size and hash as the split reports them
    QString path;
    QByteArray name;       // GBK
};

// A book as the store knows it, for the bookshelf.
struct StoredBook
{
    qint64 id = 0;
    QString path;
    QByteArray name;       // GBK
    qint64 lastRead = 0;   // seconds since the epoch; 0: never opened since this was kept
    qint64 secondsRead = 0;
    int marks = 0;
};

// How the database could be used.
enum class StoreStatus {
    Ok,
    Locked,      // another program holds it; marks cannot be changed now
    Damaged,     // not a database, or one that fails its check; it is left as it is
    Unwritable,  // the folder or the file cannot be written
    Newer        // made by a newer version of the program; left as it is
};

// The marks, notes and reading time of every book, in one SQLite file in the data folder.
// The file carries its schema version (PRAGMA user_version) and is brought up to date when
// opened; it runs in WAL mode and every change is one transaction, so a killed process leaves
// it whole. When it cannot be used, Status says why, every read gives nothing, every change
// fails, and reading the book goes on.
class MarkStore
{
public:
    explicit MarkStore(const QString &databasePath);
    ~MarkStore();
    MarkStore(const MarkStore &) = delete;
    MarkStore &operator=(const MarkStore &) = delete;

    // How the last use went. Locked passes: the next change tries again.
    StoreStatus Status() const { return m_status; }

    // The book's id: found by its file's fingerprint, else by its path, else by its name; a
    // book not known yet is added. What was found by is brought up to date. Nothing when the
    // store cannot be used.
    std::optional<qint64> BookId(const BookIdentity &book);

    // The split under which the book's marks were last found (its index's fingerprint); a
    // different one means the offsets must be looked for again.
    QByteArray PlacedUnder(qint64 bookId);

    QList<Mark> Marks(qint64 bookId);

    // Adds the mark; its id, or nothing when the store cannot be changed.
    std::optional<qint64> AddMark(qint64 bookId, const Mark &mark);
    bool SetNote(qint64 markId, const QByteArray &note);
    bool RemoveMark(qint64 markId);
    // Puts a removed mark back as it was (its id included), for undo.
    bool RestoreMark(qint64 bookId, const Mark &mark);

    // Stores where the marks were found now (offsets and lost flags) and the split they are
    // placed under, in one transaction.
    bool PlaceMarks(qint64 bookId, const QList<Mark> &marks, const QByteArray &splitPrint);

    // The book was opened now (seconds since the epoch), for the bookshelf's order.
    bool TouchBook(qint64 bookId, qint64 when);
    // Every book the store knows, with its reading time and its number of marks.
    QList<StoredBook> Books();
    // Forgets the book: its marks and reading time go with it.
    bool RemoveBook(qint64 bookId);

    // The reader's pace in the book (bytes a minute) as last learnt; 0 for none.
    bool SetPace(qint64 bookId, double bytesPerMinute);
    double Pace(qint64 bookId);

    // Seconds read per day ("yyyy-MM-dd") are added to.
    bool AddReadingTime(qint64 bookId, const QString &day, int seconds);
    qint64 ReadingSeconds(qint64 bookId);

    // The schema version this program writes.
    static int SchemaVersion();
    // The database's file name in the data folder.
    static QString FileName() { return QString::fromUtf16(core::MarksFileName); }

private:
    bool Usable() const;
    bool Migrate();
    bool InTransaction(const std::function<bool()> &work);

    QString m_connection;
    StoreStatus m_status = StoreStatus::Ok;
};

// What the reader is told (GBK) when the database cannot be used; empty for Ok. Reading goes
// on either way.
QByteArray StoreStatusMessage(StoreStatus status, const QString &path);

} // namespace reader
