#pragma once

#include "bookindex.h"
#include "chapterfiles.h"
#include "bookreader.h"
#include "regexoutcome.h"
#include "booktext.h"
#include "headingcollector.h"
#include "splitprogress.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace core {

// Titles are cut at a character boundary to at most this many bytes.
inline constexpr qsizetype MaxTitleBytes = 240;

// How a split ended.
enum class SplitOutcome {
    Done,           // the cache holds the book: written now, or found right and kept
    Stopped,        // the progress callback stopped it; the next open splits again
    Unreadable,     // the book is no regular file that can be read: nothing was touched
    Changed,        // the book kept changing while it was read
    NotWritten      // a chapter file or the index could not be written (writeError says why)
};

// How a cache that an index says is finished is checked before it is used.
enum class CacheCheck {
    // Every file is looked at: it must stand as a regular file of the size written.
    EveryFile,
    // The sizes written, kept beside the index, are taken when they agree with the index:
    // a book of thousands of chapters opens without a look at each file. The one reading a
    // file then compares its size with chapterSizes and, when they differ, splits with
    // EveryFile to make the cache whole again.
    Recorded
};

// What a split is asked to do beyond the book and the data root.
struct SplitOptions
{
    SplitProgress progress = {};
    ReadProgress reading = {};
    // The heading rule: empty for the default rules; none keeps the one the index holds.
    std::optional<QString> rule = std::nullopt;
    // Whether headings written twice in a row are one chapter; none keeps the index's choice.
    std::optional<bool> mergeRepeated = std::nullopt;
    // Whether the named heading lines (序, 楔子, 尾声, 番外…) are headings under the heading
    // pattern and a rule of the user's too; none keeps the index's choice.
    std::optional<bool> namedHeadings = std::nullopt;
    // The bytes the book is read by at a time: the split's memory, apart from the headings'
    // titles, is a few blocks whatever the book's size.
    qsizetype blockBytes = BookReader::DefaultBlockBytes;
    // The encoding the book is read as instead of the one judged by its start; covered by
    // the fingerprint, so a cache made under another is made again.
    std::optional<BookEncoding> encoding = std::nullopt;
    // The encoding the reader chose for the book, by a name EncodingNamed takes: kept in the
    // index (key "编码") and covered by the fingerprint; an empty one goes back to judging
    // the book by its start; none keeps the index's choice. encoding, when given, wins for
    // this split and is not kept.
    std::optional<QString> chosenEncoding = std::nullopt;
    CacheCheck check = CacheCheck::EveryFile;
};

// Where the lines of the volumes that open the next chapter begin at the end of a page (GBK):
// titles are their lines in order, each found on a line of its own (blanks and full-width
// spaces before it, blank lines after it aside); the page's size when the page does not end
// in all of them. The view shows them at the top of the chapter they open instead.
qsizetype VolumeLinesStart(QByteArrayView page, const QList<QByteArray> &titles);

struct SplitResult
{
    SplitOutcome outcome = SplitOutcome::Done;
    // Every chapter file and the index stand as this split made them (a book that cannot be
    // read touches nothing, so what stood stays whole too).
    bool CacheComplete() const { return outcome == SplitOutcome::Done || outcome == SplitOutcome::Unreadable; }
    QList<QByteArray> titles;  // GBK: the chapter titles in order
    int chapterCount = 0;
    QByteArray bookName;     // GBK: the file name of the book without its extension
    QString bookDir;         // the cache folder, ending in "/"
    ChapterFiles chapterFiles;  // file name of each chapter inside bookDir
    QString frontMatterFile;  // file name of the text before the first heading; empty: none
    QList<qint64> chapterSizes;  // bytes of each chapter; the chapters run to the text's end
    qint64 frontMatterSize = 0;  // bytes of the front matter file (0: none)
    QList<VolumeMark> volumes;  // the volume lines that group the chapters (FindVolumeLines)
    int writeError = 0;       // the system's error number of the first write that failed
    QString rule;             // the heading rule the book was split by; empty: the default rules
    RegexOutcome ruleOutcome;  // why the rule asked for or kept could not be used (then the
                               // default rules were, and rule is empty); Ok otherwise
    bool mergeRepeated = false;  // headings written twice in a row were made one chapter
    bool namedHeadings = false;  // named heading lines were asked for as headings
    QByteArray fingerprint;   // names the book's bytes and how they were split, when the cache
                              // is complete and its index can give the titles back; else empty
    BookEncoding encoding = BookEncoding::Gbk;  // what the book was read as (when it was read)
    QString chosenEncoding;   // the reader's choice the index keeps; empty: judged by its start
    bool damaged = false;     // some of its bytes formed no character (U+FFFD stands there)
    bool cutAtZero = false;   // its text ended at a zero byte, before the file's end
    QByteArray signature;     // the book file's state (FileSignature) the complete cache was made
                              // from; empty when the cache is not complete
};

// Splits the book into its chapter cache in dataRoot; the result holds the chapter titles.
//
// The book is read in blocks. Split into an empty folder (its first split), it is read once:
// the chapter files are written as their bytes go by, at the headings the heading pattern (or
// the rule) finds, and the reading's final choice is checked at its end; when the fallback
// rules or named lines split it instead, the files are written again in a second reading.
// Otherwise it is read once for its fingerprint and headings and, when the cache does not
// already hold it, once more to write the chapters. A chapter longer than a block is written
// in pieces. Memory stays a few blocks and the titles, for a book of any size and encoding.
//
// A chapter runs from the "第" of its heading to the byte before the next heading's "第"; the
// last one runs to the end of the book's text (the file's bytes up to its first zero byte).
// Bytes before the first heading that hold more than blanks are the front matter, kept in a
// file of its own (recorded under "卷首" in the index); a book without headings is all front
// matter. A title is its heading line without the line end, up to its first CR, cut to
// MaxTitleBytes.
//
// When the index in the book's folder holds this book's fingerprint and every cache file
// stands as a regular file of the size written, the titles are read back from it and
// nothing is written; a book whose file is unchanged since (same inode, size and times) is
// not even hashed. Otherwise the index
// is written with "章节数" = 0 and every title (a first split: only once it is stopped or a
// file could not be written, with the titles begun), then
// every chapter file, then the count, the file sizes' hash, the book's signature and the
// fingerprint; a split that is stopped or whose files cannot all be written leaves
// "章节数" = 0, so the next open splits again. A link at the book folder's name is removed
// and a real folder made. A book that is missing, no regular file or unreadable gives
// unreadable, and a book that keeps changing while it is read gives changed; in both cases
// nothing is created or written (a first split that saw the book change removes the files it
// wrote and reads it again). A book that changes while its chapters are written in a second
// reading gives changed with "章节数" = 0 left in the index.
//
// Headings are found by the default rules, or by the heading rule kept for the book: rule
// names one (an empty one going back to the default rules) and it is kept in the index (key
// "规则") and covered by the fingerprint; without rule, the one the index keeps is used.
// Headings written twice in a row are one chapter under the built-in rules; mergeRepeated
// asks for that under the heading pattern and a rule of the user's too (kept in the index as
// "合并重复标题" and covered by the fingerprint; without it, what the index keeps holds).
// namedHeadings asks, in the same way, for the named heading lines (序, 楔子, 尾声, 番外…) as
// headings under the heading pattern and a rule of the user's (kept as "序跋作标题").
// A rule that is no valid expression or runs out of work (FindRuleHeadings) is not used: the
// book is split by the default rules, the index keeps none, and ruleOutcome says why.
SplitResult SplitBook(const QString &bookPath, const QString &dataRoot, const SplitOptions &options = {});

// What one reading of a book finds: its fingerprint and its headings (as SplitBook splits
// at them), read in blocks of blockBytes.
struct ScannedBook
{
    bool readable = false;  // a regular file that could be opened
    bool changed = false;   // it changed while it was read
    bool stopped = false;   // the reading was stopped by its progress callback
    QByteArray signature;   // FileSignature as it was opened
    QByteArray fingerprint;  // BookFingerprint of its bytes
    BookEncoding encoding = BookEncoding::Gbk;
    bool damaged = false;
    bool cutAtZero = false;
    QList<FoundHeading> headings;
    QList<FoundVolume> volumes;  // the volume lines among them
    qsizetype textSize = 0;  // bytes of its text in GBK
    qsizetype trailingBlankFrom = 0;  // where the blanks at the text's end begin
    RegexOutcome ruleOutcome;  // a rule of the user's that could not be run over the book
};

// Whether a reading of the book also hashes it (the table of contents alone needs no hash).
enum class ScanHash { Fingerprint, None };

// rule: empty for the default rules; encoding: none judges it by the book's start.
// named: the named heading lines are headings under the heading pattern and a user's rule too.
// With ScanHash::None the fingerprint stays empty.
// reading, when given, is told of every block read and may stop the reading.
ScannedBook ScanBook(const QString &path, const QString &rule, bool merge, qsizetype blockBytes,
                     std::optional<BookEncoding> encoding, bool named = false, ScanHash hash = ScanHash::Fingerprint,
                     const ReadProgress &reading = {});

} // namespace core
