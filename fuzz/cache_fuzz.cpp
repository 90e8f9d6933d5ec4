// The cache read back after any damage: a fixed book is split, then its index and chapter
// files are replaced by the input's pieces (index first, then each chapter's bytes, an empty
// piece leaving a file as it was, then the kept repeated lines), and the book is opened again.
// Whatever the cache holds, the open must give as many titles as chapters, keep every file
// inside the book's folder, and agree with what a fresh split of the book gives when the index
// was rebuilt; the book has no repeated lines, so only a kept file written for its fingerprint
// may name any.

#include "fuzzinput.h"

#include "core/booksplitter.h"
#include "core/fileio.h"
#include "core/repeatedlinesfile.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

const QByteArray &BookBytes()
{
    static const QByteArray bytes = [] {
        QByteArray text = QByteArray::fromHex("c7b0d1d40d0a");  // 前言
        for (int k = 1; k <= 4; ++k)
            text += "\xB5\xDA" + QByteArray::number(k) + "\xD5\xC2 t" + QByteArray::number(k) + "\r\nbody "
                    + QByteArray(k * 10, char('a' + k)) + "\r\n";
        return text;
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("book.txt"));
    const QString root = dir.filePath(QStringLiteral("root/"));
    QDir(root).removeRecursively();
    if (!core::WriteFileBytes(book, BookBytes()))
        std::abort();
    const core::SplitResult fresh = core::SplitBook(book, root);
    const QList<QByteArray> &expected = fresh.titles;

    FuzzInput input(data, size);
    const QByteArray index = input.Next();
    core::WriteFileBytes(fresh.bookDir + QStringLiteral("book_Data.ini"), index);
    for (const QString &file : fresh.chapterFiles) {
        const QByteArray piece = input.Next();
        if (!piece.isEmpty())
            core::WriteFileBytes(fresh.bookDir + file, piece.sliced(1));
    }
    const QByteArray keptPiece = input.Next();
    const QByteArray kept = keptPiece.isEmpty() ? QByteArray() : keptPiece.sliced(1);
    const QString keptFile = fresh.bookDir + QStringLiteral("重复行.lst");
    core::RemoveFile(keptFile);
    if (!keptPiece.isEmpty())
        core::WriteFileBytes(keptFile, kept);

    const core::SplitResult again = core::SplitBook(book, root);
    const QList<QByteArray> &titles = again.titles;
    if (again.chapterCount != titles.size() || again.chapterFiles.size() != titles.size())
        std::abort();
    for (const QString &file : again.chapterFiles) {
        if (file.isEmpty() || file.contains(u'/'))
            std::abort();
        core::ReadCacheFile(again.bookDir + file);
    }
    // An index that names other titles than the book's is never taken for the book's own.
    if (titles != expected && titles.size() == expected.size() && again.CacheComplete())
        std::abort();
    QStringList pages = again.chapterFiles.ToList();
    if (!again.frontMatterFile.isEmpty())
        pages.prepend(again.frontMatterFile);
    const QSet<QByteArray> repeated = core::RepeatedLinesOfBook(again.bookDir, pages, again.fingerprint);
    if (!repeated.isEmpty() && (again.fingerprint.isEmpty() || !kept.startsWith("repeated-lines 1 " + again.fingerprint + '\n')))
        std::abort();
    if (QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() > 2)
        std::abort();
    return 0;
}
