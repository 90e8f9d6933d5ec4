// SplitBook on any book bytes: the count equals the number of titles, every chapter file is in
// the book's folder, and the chapters put together are the book's text from the first heading
// to its end.

#include "core/booksplitter.h"
#include "core/booktext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("book.txt"));
    const QString root = dir.filePath(QStringLiteral("root/"));
    QDir(root).removeRecursively();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(book);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(bytes);
    }
    const core::SplitResult result = core::SplitBook(book, root);
    const QList<QByteArray> &titles = result.titles;
    if (result.chapterCount != titles.size() || result.chapterFiles.size() != titles.size())
        std::abort();
    QByteArray joined;
    for (const QString &name : result.chapterFiles) {
        if (name.contains(u'/') || name.isEmpty())
            std::abort();
        QFile chapter(result.bookDir + name);
        if (!chapter.open(QIODevice::ReadOnly))
            std::abort();
        joined += chapter.readAll();
    }
    const QByteArray text = core::DecodeBookText(bytes).text;
    if (!text.endsWith(joined) || (!titles.isEmpty() && !joined.startsWith(titles.front())))
        std::abort();
    if (QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() > 2)
        std::abort();
    return 0;
}
