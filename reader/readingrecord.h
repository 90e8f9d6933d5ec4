#pragma once

#include "settings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace reader {

// A place in a book: the chapter (0: the front matter, or the top of a book without one) and
// the line at the top of the view as a byte offset in that page's cache file. Declined: the
// reader said No to saving the record when leaving it.
struct BookPlace
{
    int chapter = 0;
    qsizetype line = 0;
    bool declined = false;
};

// A book in the list of recent books.
struct RecentBook
{
    QString path;
    QByteArray label;  // GBK: the book's name and, when one was recorded, its chapter's title
    bool exists = false;
};

// What the settings file remembers of the reader's books, and nothing of what is shown:
// - the reading record, section "阅读记录": "上次阅读" the last book's path, each book's key
//   the chapter reached; with the line in section "阅读位置";
// - the kept place, section "自动位置": written whenever the reader moves, so that it outlasts
//   an ending without the close question; "上次阅读" there names the book read last;
// - the last books opened, section "最近阅读" ("1" to "10");
// - the close question's remembered answer.
// Every write is one replacement of the file under its lock (Settings); a read-change-write
// of the recent list is made from the file as it stands under the lock.
class ReadingRecord
{
public:
    static constexpr int RecentBookLimit = 10;
    enum class CloseAnswer { Ask, Save, Leave };

    ReadingRecord(Settings &settings, QString dataRoot);

    // The key of a book in the record: escaped where the name could change the file or stand
    // for the record's own "上次阅读".
    static QByteArray RecordKey(const QByteArray &bookName);

    // The recorded place of the book with that key; none when there is no record.
    std::optional<BookPlace> RecordOf(const QByteArray &key) const;
    // The kept place of the book with that key; none when missing or broken.
    std::optional<BookPlace> KeptPlaceOf(const QByteArray &key) const;
    // The last book as the record names it, and as the kept place names it (GBK paths).
    QByteArray RecordedLastBook() const;
    QByteArray KeptLastBook() const;

    // Writes the record of the book (chapter, line and last book in one replacement, the kept
    // place with them); false, error saying why, when nothing landed.
    bool SaveRecord(const QString &bookPath, const QByteArray &bookName, const BookPlace &place,
                    core::IniWriteError *error = nullptr);
    // Moves the book's record (chapter and line) to where its text stands after the book
    // changed; the last book and the kept place stay.
    bool MoveRecord(const QByteArray &key, const BookPlace &place);
    // Writes the kept place (and the book as the last one read).
    bool WriteKeptPlace(const QString &bookPath, const QByteArray &bookName, const BookPlace &place);
    // WriteKeptPlace when the place moved since it was last written; true when it did not.
    bool KeepPlace(const QString &bookPath, const QByteArray &bookName, const BookPlace &place);
    // Forgets the kept place of the book with that key; with lastBook, names it the last
    // book read in the same replacement.
    void DropKeptPlace(const QByteArray &key, const std::optional<QByteArray> &lastBook = std::nullopt);

    CloseAnswer RememberedCloseAnswer() const;
    void SetRememberedCloseAnswer(CloseAnswer answer);

    // The books opened last, newest first, at most RecentBookLimit, labelled with the chapter
    // reached where the record names one.
    QList<RecentBook> RecentBooks() const;
    QStringList RecentPaths() const;
    // Puts the book first in the list; a path GBK cannot give back is not kept.
    void RememberRecent(const QString &path);
    void ForgetRecent(const QString &path);

    // The title of a chapter of a book that need not be open, from its index; "卷首" for 0.
    QByteArray StoredTitle(const QString &bookPath, int chapter) const;

    static QByteArray FrontMatterTitle();

private:
    static QByteArray KeptPlaceText(const BookPlace &place);
    static QStringList RecentPathsIn(const core::IniDocument &settings);
    // Changes the list as the file holds it at the moment of the write, under its lock, so a
    // copy that opens a book meanwhile keeps its entry.
    void ChangeRecent(const std::function<void(QStringList &paths)> &edit);
    void NoteKept(const QString &bookPath, const BookPlace &place);

    Settings &m_settings;
    QString m_dataRoot;
    QString m_keptPath;  // the place last written, so an unmoved place is not written again
    BookPlace m_kept;
};

} // namespace reader
