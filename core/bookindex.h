#pragma once

#include "bookreader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace core {

// The one reader and writer of a book's index ("<name>_Data.ini", section "Data"): its keys
// are spelled here only.
//
// The index holds "章节数" and "章节_1" … "章节_n", then what the split was asked for ("规则",
// "合并重复标题", "编码", "序跋作标题", kept also while a split is under way), and once the cache
// is complete: the volumes ("分卷_j" = "k,line"), "卷首", "章节大小" (a hash of the files' sizes),
// "文件状态" (the book file's state) and "指纹".

// A volume of a book: its line (as a title is made from it) and the chapter it opens.
struct VolumeMark
{
    int chapter = 0;  // 0-based, in titles
    QByteArray title;

    bool operator==(const VolumeMark &) const = default;
};

// What a finished index says about the cache.
struct BookIndex
{
    QList<QByteArray> titles;
    QString frontMatterFile;
    QString rule;
    bool merge = false;
    QString encoding;
    bool named = false;
    QList<VolumeMark> volumes;
    QByteArray sizes;
    QByteArray signature;
    QByteArray fingerprint;
};

// The cache the finished index file describes: read line by line in the order the split
// writes it, a block of blockBytes at a time, else as any INI file (one edited by hand, an
// older version's). Nothing when the file cannot be read (a link is not followed) or has no
// fingerprint (missing, cut off, a split under way), a count that is not plain decimal, or
// lacks a title.
std::optional<BookIndex> ReadFinishedIndex(const QString &indexFile, qsizetype blockBytes = BookReader::DefaultBlockBytes);

// What any index keeps, finished or not, in one reading.
struct IndexChoices
{
    QString rule;
    bool merge = false;
    bool named = false;
    QString encoding;
    int count = 0;          // "章节数" as it stands
    bool finished = false;  // it has a fingerprint
};
IndexChoices ReadIndexChoices(const QByteArray &bytes);

// The title of chapter (1-based) as the index file holds it; empty when it holds none.
QByteArray IndexTitle(const QString &indexFile, int chapter);

// What the split writes into an index; an empty fingerprint writes an unfinished one (the
// count, the titles and the choices), as a split under way leaves it.
struct BookIndexContent
{
    const QList<QByteArray> &titles;
    int count = 0;
    QString frontMatterFile;
    QString rule;
    bool merge = false;
    QString encoding;
    QByteArray sizes;
    QByteArray signature;
    QByteArray fingerprint;
    bool named = false;
    QList<VolumeMark> volumes = {};
};

// The index's text (GBK, CR LF). Titles are written so that they read back unchanged.
QByteArray BookIndexText(const BookIndexContent &content);

// Writes the index's text to the file as WriteFileBytes with WriteMode::Atomic writes it (a
// temporary file renamed over the name once complete), made and written in pieces: the
// text of a book of many chapters never stands in memory whole. False, with the system's
// error number in error, when it could not be written.
bool WriteBookIndex(const QString &path, const BookIndexContent &content, int *error = nullptr);

// Whether the index can give the title back as it is: one it cannot would name another file
// on reading.
bool IndexCanHold(const QByteArray &title);

} // namespace core
