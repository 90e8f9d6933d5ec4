#pragma once

#include "settings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace reader {

class MarkStore;

// A book on the shelf: one the reading record, the recent list or the marks database knows,
// or whose cache folder stands in the data folder.
struct ShelfBook
{
    QByteArray name;        // GBK
    QString path;           // the book file as last opened; empty when unknown
    bool fileGone = false;  // a path is known and no file stands there any more
    QString cacheDir;       // the book's folder in the data folder, ending in "/"
    bool hasCache = false;  // the folder holds the book's index
    int chapters = 0;
    qint64 cacheBytes = 0;
    double progress = 0;    // percent of the book above the place read to
    qint64 lastRead = 0;    // seconds since the epoch; 0: unknown
    qint64 secondsRead = 0;
    int marks = 0;
    int cleaningRules = 0;  // the book's own (净化规则.ini in its folder)
    bool keptFiles = false;  // known by its folder alone, which holds the reader's own files
    std::optional<qint64> storeId;  // the book in the marks database
};

enum class ShelfOrder { LastRead, Name, Progress };

// How removing a book from the shelf went.
enum class ShelfRemoval {
    Removed,
    CacheLeft,   // the cache folder could not be removed whole (the record was not touched)
    RecordLeft,  // the cache went, the reading record or the database could not be changed
    NotInside    // the folder named is no folder of the data folder: nothing was touched
};

// Every book the reader has a trace of, with what it costs and how far it was read; and the
// removal of a book's traces. Removal deletes only inside the data folder: the book's cache
// folder (links in it removed as links, never followed), and on request its reading record in
// the settings file and its marks and reading time in the database. The book file itself is
// never touched.
class Bookshelf
{
public:
    // store: the marks database, or nothing when it cannot be used (the shelf then shows no
    // marks or reading time, and removal leaves the database alone).
    // settings: the data folder's settings file.
    Bookshelf(QString dataRoot, Settings &settings, MarkStore *store);

    QList<ShelfBook> Books(ShelfOrder order = ShelfOrder::LastRead) const;
    static void Sort(QList<ShelfBook> &books, ShelfOrder order);

    // The question asked before the record goes, naming what is lost (GBK).
    static QByteArray RemovalQuestion(const ShelfBook &book);
    // Removes the book's cache: its folder but for the reader's own files in it (the book's
    // cleaning rules, the anchors of its places), which stay with the record. withRecord
    // removes them and the folder too, and the reading record, its place of the recent
    // list, its marks and its reading time.
    ShelfRemoval Remove(const ShelfBook &book, bool withRecord);

private:
    bool RemoveRecord(const ShelfBook &book);

    QString m_dataRoot;
    Settings *m_settings;
    MarkStore *m_store;
};

} // namespace reader
