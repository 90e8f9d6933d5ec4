#include "booksplitter.h"

#include "booktext.h"
#include "chapternames.h"
#include "codepage.h"
#include "fileio.h"
#include "fingerprint.h"
#include "headingrules.h"
#include "inidocument.h"
#include "inifile.h"
#include "mappedfile.h"
#include "numbertext.h"
#include "paths.h"
#include "textbuffer.h"

#include <future>

namespace core {
namespace {

const QByteArray &SectionKey()
{
    static const QByteArray key = "Data";
    return key;
}

const QByteArray &CountKey()
{
    static const QByteArray key = Gbk(u"章节数");
    return key;
}

const QByteArray &FingerprintKey()
{
    static const QByteArray key = Gbk(u"指纹");
    return key;
}

QByteArray TitleKey(qsizetype k)
{
    static const QByteArray prefix = Gbk(u"章节_");
    return prefix + QByteArray::number(k);
}

// The titles of a finished index; nothing when it has no fingerprint (missing, cut off, or
// written before fingerprints) or lacks a title.
std::optional<QList<QByteArray>> ReadBack(const IniDocument &index)
{
    if (!index.Value(SectionKey(), FingerprintKey()))
        return std::nullopt;
    const int count = IntFromText(index.Value(SectionKey(), CountKey()).value_or(QByteArray()));
    // The last title is looked up first, so a damaged count cannot start a long loop.
    if (count < 0 || (count > 0 && !index.Value(SectionKey(), TitleKey(count))))
        return std::nullopt;
    QList<QByteArray> titles;
    titles.reserve(count);
    for (int k = 1; k <= count; ++k) {
        auto title = index.Value(SectionKey(), TitleKey(k));
        if (!title)
            return std::nullopt;
        titles.append(*std::move(title));
    }
    return titles;
}

// The index text: the count, every title, and the fingerprint when it is given. Titles are
// written so that they read back unchanged.
QByteArray IndexText(const QList<QByteArray> &titles, int count, const QByteArray &fingerprint)
{
    QByteArray text = '[' + SectionKey() + "]\r\n" + CountKey() + '=' + QByteArray::number(count) + "\r\n";
    for (qsizetype k = 0; k < titles.size(); ++k)
        text += TitleKey(k + 1) + '=' + IniQuoted(titles[k]) + "\r\n";
    if (!fingerprint.isEmpty())
        text += FingerprintKey() + '=' + fingerprint + "\r\n";
    return text;
}

// A title the index cannot give back as it is would name another file on reading.
bool IndexCanHold(const QByteArray &title)
{
    return title.size() <= IniDocument::MaxValueBytes && !title.contains('\r')
           && !title.contains('\n');
}

} // namespace

SplitResult SplitBook(const QString &bookPath, const QString &dataRoot, QList<QByteArray> &titles,
                      const SplitProgress &progress)
{
    SplitResult result;
    const QString name = BookNameOf(bookPath);
    result.bookName = ToGbk(name);
    result.bookDir = BookDirOf(dataRoot, name);
    EnsureDirectory(result.bookDir);
    const QString indexFile = BookIndexFileOf(result.bookDir, name);
    titles.clear();

    // Hashing the book, and reading the titles back from the index as if it held this book,
    // take about as long as each other; on a second core they overlap, and a warm open costs
    // the longer of the two.
    auto hashing = std::async(std::launch::async, FileFingerprint, bookPath);
    const IniDocument index(ReadFileBytes(indexFile));
    const std::optional<QByteArray> storedPrint = index.Value(SectionKey(), FingerprintKey());
    std::optional<QList<QByteArray>> stored = ReadBack(index);
    const QStringList storedFiles = stored ? ChapterFileNames(*stored) : QStringList();
    const QByteArray fingerprint = hashing.get();
    if (stored && storedPrint == fingerprint) {
        titles = *std::move(stored);
        result.chapterCount = int(titles.size());
        result.chapterFiles = storedFiles;
        return result;
    }

    // A book rewritten between the fingerprint and this read splits again at the next open,
    // since the index then holds the older fingerprint.
    const MappedFile file(bookPath);
    const BookText text = DecodeBookText(file.Bytes());
    TextBuffer book;
    book.SetText(text.text);
    const QList<Heading> headings = FindBookHeadings(book.View(1, book.Size()));
    const int count = int(headings.size());
    result.chapterCount = count;
    titles.reserve(count);
    bool storable = true;
    for (const Heading &heading : headings) {
        titles.append(book.Extract(heading.start + 1, heading.titleEnd - heading.start));
        storable = storable && IndexCanHold(titles.back());
    }
    result.chapterFiles = ChapterFileNames(titles);

    // A book without chapters whose index already says so needs no write.
    const int storedCount = IntFromText(index.Value(SectionKey(), CountKey()).value_or(QByteArray()));
    if (count == 0 && storedCount == 0 && !storedPrint)
        return result;

    bool complete = WriteFileBytes(indexFile, IndexText(titles, 0, {}), WriteMode::Atomic);
    for (int k = 0; k < count; ++k) {
        if (progress && !progress(k, count)) {
            result.stopped = true;
            result.cacheComplete = false;
            return result;
        }
        const qsizetype start = headings[k].start;
        const qsizetype next = k + 1 < count ? headings[k + 1].start : book.Size();
        const QString chapterFile = result.bookDir + result.chapterFiles[k];
        const QByteArrayView text = book.View(start + 1, next - start);
        // Splitting an edited book again leaves most chapters as they were; comparing costs
        // less than replacing a file, whose old blocks the file system must free.
        const bool written = FileHolds(chapterFile, text) || WriteFileBytes(chapterFile, text, WriteMode::Cache);
        complete = written && complete;
    }
    if (progress)
        progress(count, count);
    if (complete) {
        complete = WriteFileBytes(indexFile, IndexText(titles, count, storable ? fingerprint : QByteArray()),
                                  WriteMode::Atomic);
    }
    result.cacheComplete = complete;
    return result;
}

} // namespace core
