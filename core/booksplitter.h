#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace core {

// Called between chapters while a book's cache is written, with the number of chapters
// written so far and their total. Returning false stops the split there.
using SplitProgress = std::function<bool(int done, int total)>;

struct SplitResult
{
    int chapterCount = 0;
    QByteArray bookName;     // GBK: the file name of the book without its extension
    QString bookDir;         // the cache folder, ending in "/"
    QStringList chapterFiles;  // file name of each chapter inside bookDir
    bool stopped = false;    // the progress callback stopped the split
    bool cacheComplete = true;  // false when a chapter file or the index could not be written
};

// Splits the book into its chapter cache in dataRoot and fills titles (emptied first) with
// the chapter titles in order.
//
// A chapter runs from the "第" of its heading to the byte before the next heading's "第"; the
// last one runs to the end of the book's text (the file's bytes up to its first zero byte).
// Bytes before the first heading belong to no chapter. A title is its heading line without
// the line end.
//
// When the index in the book's folder holds this book's fingerprint, the titles are read
// back from it and nothing is written. Otherwise the index is written with "章节数" = 0 and
// every title, then every chapter file, then the count and the fingerprint; a split that is
// stopped or whose files cannot all be written leaves "章节数" = 0, so the next open splits
// again. A missing or unreadable book, or a directory, has no chapters.
SplitResult SplitBook(const QString &bookPath, const QString &dataRoot, QList<QByteArray> &titles,
                      const SplitProgress &progress = {});

} // namespace core
