#include "booksplitter.h"

#include "backgroundwriter.h"
#include "bookfile.h"
#include "booktext.h"
#include "chapternames.h"
#include "codepage.h"
#include "bookdecoder.h"
#include "bookreader.h"
#include "cachefolder.h"
#include "filesasread.h"
#include "filewriter.h"
#include "headingcollector.h"
#include "fileio.h"
#include "fingerprint.h"
#include "headingrules.h"
#include "headingscanner.h"
#include "inidocument.h"
#include "inifile.h"
#include "largepagespause.h"
#include "nativepath.h"
#include "numbertext.h"
#include "paths.h"
#include "tableofcontents.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <thread>
#include <vector>
#include <dirent.h>
#include <xxhash.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {
namespace {

using namespace Qt::StringLiterals;

// A hash of the sizes of the cache's files, front matter first (-1 when there is none).
QByteArray SizesText(qint64 frontMatterSize, const QList<qint64> &chapterSizes)
{
    QByteArray bytes;
    const auto add = [&bytes](qint64 size) {
        const quint64 value = quint64(size);
        for (int i = 0; i < 8; ++i)
            bytes += char(static_cast<unsigned char>(value >> (8 * i)));
    };
    add(frontMatterSize);
    add(chapterSizes.size());
    for (const qint64 size : chapterSizes)
        add(size);
    return QByteArray::number(Fingerprint::HashOf(bytes), 16).rightJustified(16, '0');
}

struct CacheSizes
{
    QByteArray hash;
    QList<qint64> chapterSizes;
    qint64 frontMatterSize = -1;
};

// The sizes of the files that stand in the folder now, and their hash; a link, a folder or a
// missing file counts as size -2, so it never matches what was written.
CacheSizes SizesOnDisk(const QString &bookDir, const QString &frontMatterFile, const ChapterFiles &chapterFiles)
{
    // Names looked up in the open folder, not as whole paths: the walk down to the folder is
    // done once instead of once per chapter.
    const int dir = ::open(NativePath(bookDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto closeDir = qScopeGuard([dir] {
        if (dir >= 0)
            ::close(dir);
    });
    const auto sizeOf = [dir](QStringView file) {
        struct stat info {};
        const bool regular = dir >= 0 && ::fstatat(dir, NativePath(file).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                             && S_ISREG(info.st_mode);
        return regular ? qint64(info.st_size) : qint64(-2);
    };
    // A stat of a chapter file costs a few microseconds, most of the warm open of a book of
    // thousands of chapters: the files are looked at from as many threads as there are cores.
    QList<qint64> sizes(chapterFiles.size());
    qint64 *const sized = sizes.data();
    const auto sizeRange = [&sizeOf, &chapterFiles, sized](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            sized[k] = sizeOf(chapterFiles.View(k));
    };
    constexpr qsizetype FilesPerThread = 1024;
    const qsizetype threads = qBound<qsizetype>(1, chapterFiles.size() / FilesPerThread,
                                                qMax(1U, std::min(4U, std::thread::hardware_concurrency())));
    const qsizetype share = (chapterFiles.size() + threads - 1) / threads;
    std::vector<std::thread> helpers;
    for (qsizetype t = 1; t < threads; ++t)
        helpers.emplace_back(sizeRange, t * share, qMin(chapterFiles.size(), (t + 1) * share));
    sizeRange(0, qMin(chapterFiles.size(), share));
    for (std::thread &helper : helpers)
        helper.join();
    const qint64 frontMatterSize = frontMatterFile.isEmpty() ? -1 : sizeOf(frontMatterFile);
    QByteArray hash = SizesText(frontMatterSize, sizes);
    return {std::move(hash), std::move(sizes), frontMatterSize};
}

// The sizes a split wrote, kept beside the index as "MYXSIZES1", the front matter's size
// and then each chapter's, as 8 bytes from the lowest; the index's hash of the sizes tells
// whether they still belong to it.
QString SizesRecordOf(const QString &bookDir)
{
    return bookDir + QStringLiteral(".sizes");
}

QByteArray SizesRecord(qint64 frontMatterSize, const QList<qint64> &chapterSizes)
{
    QByteArray bytes("MYXSIZES1");
    bytes.reserve(bytes.size() + 8 * (chapterSizes.size() + 1));
    const auto add = [&bytes](qint64 size) {
        for (int i = 0; i < 8; ++i)
            bytes += char(static_cast<unsigned char>(quint64(size) >> (8 * i)));
    };
    add(frontMatterSize);
    for (const qint64 size : chapterSizes)
        add(size);
    return bytes;
}

struct RecordedSizes
{
    qint64 frontMatterSize = -1;
    QList<qint64> chapterSizes;
};

// The sizes kept beside the index when they agree with its hash of the sizes; else nothing.
std::optional<RecordedSizes> ReadSizesRecord(const QString &bookDir, qsizetype chapters, bool hasFrontMatter,
                                             const QByteArray &sizesHash)
{
    const QByteArray bytes = ReadCacheFile(SizesRecordOf(bookDir));
    const QByteArrayView magic("MYXSIZES1");
    if (!bytes.startsWith(magic) || bytes.size() != magic.size() + 8 * (chapters + 1))
        return std::nullopt;
    const auto *at = reinterpret_cast<const unsigned char *>(bytes.constData()) + magic.size();
    const auto next = [&at] {
        quint64 value = 0;
        for (int i = 0; i < 8; ++i)
            value |= quint64(at[i]) << (8 * i);
        at += 8;
        return qint64(value);
    };
    RecordedSizes recorded;
    recorded.frontMatterSize = next();
    recorded.chapterSizes.reserve(chapters);
    for (qsizetype k = 0; k < chapters; ++k)
        recorded.chapterSizes.append(next());
    if ((recorded.frontMatterSize >= 0) != hasFrontMatter
        || SizesText(recorded.frontMatterSize, recorded.chapterSizes) != sizesHash)
        return std::nullopt;
    return recorded;
}

// What the index in the book's folder holds: the cache it describes when it is finished, and
// the choices it keeps either way (an index that is no finished cache may still name them).
struct StoredIndex
{
    std::optional<BookIndex> finished;
    IndexChoices choices;
};

// The index is read a block at a time; only an unfinished one (small) is read whole for its
// choices.
StoredIndex ReadStoredIndex(const QString &indexFile, qsizetype blockBytes)
{
    StoredIndex index;
    index.finished = ReadFinishedIndex(indexFile, blockBytes);
    const std::optional<BookIndex> &finished = index.finished;
    index.choices = finished ? IndexChoices{finished->rule, finished->merge, finished->named, finished->encoding,
                                            int(finished->titles.size()), true}
                             : ReadIndexChoices(ReadCacheFile(indexFile));
    return index;
}

// Whether the folder is missing or holds no entry (a link at its name is not a folder).
bool FolderIsEmpty(const QString &dir)
{
    DIR *folder = ::opendir(NativePath(dir).constData());
    if (!folder)
        return errno == ENOENT;
    bool empty = true;
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArrayView name(entry->d_name);
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(folder);
    return empty;
}

// The front matter's file name: one no chapter uses.
QString FrontMatterFileName(const ChapterFiles &chapterFiles)
{
    const auto used = [&chapterFiles](const QString &name) {
        for (qsizetype k = 0; k < chapterFiles.size(); ++k) {
            if (chapterFiles.View(k) == name)
                return true;
        }
        return false;
    };
    QString name = u"卷首"_s;
    while (used(name + u".txt"_s))
        name += u'_';
    return name + u".txt"_s;
}

// The book folder, made a real folder: a link standing at its name (which would let the
// cache be written outside the data root) is removed first; what it points at stays.
// The system's error number when the folder could not be made, else 0.
int EnsureBookDir(const QString &bookDir)
{
    QString dir = bookDir;
    if (dir.endsWith(u'/'))
        dir.chop(1);
    if (StatFile(dir, false).kind == FileKind::Link)
        RemoveFile(dir);
    return EnsureDirectory(bookDir) ? 0 : errno;
}

} // namespace

qsizetype VolumeLinesStart(QByteArrayView page, const QList<QByteArray> &titles)
{
    qsizetype cut = page.size();
    for (qsizetype j = titles.size() - 1; j >= 0; --j) {
        qsizetype end = cut;
        while (true) {
            if (end == 0)
                return page.size();
            // The line's own end (LF, CR LF or CR alone) is left out before its start is looked for.
            qsizetype contentEnd = end;
            if (end < page.size() || page[end - 1] == '\n' || page[end - 1] == '\r') {
                contentEnd = end - 1;
                if (page[end - 1] == '\n' && contentEnd > 0 && page[contentEnd - 1] == '\r')
                    --contentEnd;
            }
            const qsizetype start = std::max(page.first(contentEnd).lastIndexOf('\n'), page.first(contentEnd).lastIndexOf('\r')) + 1;
            QByteArrayView content = page.sliced(start, contentEnd - start).trimmed();
            if (!content.isEmpty()) {
                while (content.startsWith("\xA1\xA1"))
                    content = content.sliced(2);
                if (!content.startsWith(titles[j]))
                    return page.size();
                cut = start;
                break;
            }
            end = start;
        }
    }
    return cut;
}

// The fingerprint of the book's bytes split by the rule: a rule of the user's adds its hash,
// merged headings "-m" and named headings asked for "-n".
QByteArray FingerprintUnder(const QByteArray &bookFingerprint, const QString &rule, bool merge, bool named)
{
    QByteArray print = bookFingerprint;
    if (!rule.isEmpty())
        print += '-' + QByteArray::number(Fingerprint::HashOf(ToGbk(rule)), 16);
    if (merge)
        print += "-m";
    return named ? print + "-n" : print;
}

namespace {

// The book's text in GBK, piece by piece, from a reader of its file; every block of the file
// also goes to the fingerprint when one is given. The encoding is judged by the file's
// first EncodingHeadBytes, gathered from as many blocks as that takes.
class TextPieces
{
public:
    // encoding: what the book is read as; none judges it by its head.
    TextPieces(BookReader &reader, Fingerprint *print, std::optional<BookEncoding> encoding)
        : m_reader(reader), m_print(print), m_blockBytes(reader.BlockBytes())
    {
        if (encoding) {
            m_encoding = *encoding;
            m_decoder.emplace(m_encoding);
        }
    }

    // The next piece of text; empty at its end.
    QByteArrayView Next()
    {
        for (;;) {
            if (m_finished)
                return {};
            if (m_flush && m_headAt >= m_head.size()) {
                m_finished = true;
                return m_decoder->Finish();
            }
            const bool headLeft = m_decoder && m_headAt < m_head.size();
            const QByteArrayView block = headLeft ? QByteArrayView() : m_reader.Next();
            if (m_print)
                m_print->Add(block);
            if (!m_decoder && m_head.isEmpty() && block.size() >= EncodingHeadBytes) {
                // The first block holds the whole head: judged where it lies, without a copy.
                m_encoding = DetectBookEncoding(block.first(EncodingHeadBytes), false);
                m_decoder.emplace(m_encoding);
            }
            if (!m_decoder) {
                // Made once at its full size: grown block by block it was copied again.
                if (m_head.isEmpty())
                    m_head.reserve(qsizetype(qBound<qint64>(0, m_reader.Size(), EncodingHeadBytes)));
                m_head += block;
                if (!block.isEmpty() && m_head.size() < EncodingHeadBytes)
                    continue;
                m_encoding = DetectBookEncoding(m_head, block.isEmpty());
                m_decoder.emplace(m_encoding);
                m_flush = block.isEmpty();
                m_headAt = 0;
            }
            // The head goes to the decoder in blocks as the rest does.
            if (m_headAt < m_head.size()) {
                const qsizetype size = qMin(m_blockBytes, m_head.size() - m_headAt);
                const QByteArrayView text = m_decoder->Decode(QByteArrayView(m_head).sliced(m_headAt, size));
                m_headAt += size;
                if (!text.isEmpty())
                    return text;
                continue;
            }
            if (m_flush)
                continue;
            m_head = QByteArray();
            m_headAt = 0;
            if (block.isEmpty()) {
                m_flush = true;
                continue;
            }
            const QByteArrayView text = m_decoder->Decode(block);
            if (!text.isEmpty())
                return text;
        }
    }

    BookEncoding Encoding() const { return m_encoding; }
    bool Damaged() const { return m_decoder && m_decoder->HadErrors(); }
    bool CutAtZero() const { return m_decoder && m_decoder->Ended(); }

private:
    BookReader &m_reader;
    Fingerprint *m_print;
    QByteArray m_head;
    std::optional<BookDecoder> m_decoder;
    BookEncoding m_encoding = BookEncoding::Gbk;
    qsizetype m_blockBytes;
    qsizetype m_headAt = 0;
    bool m_flush = false;
    bool m_finished = false;
};

// One file of the cache and the bytes of the text it holds.
struct CacheFile
{
    QString name;
    qsizetype from = 0;
    qsizetype to = 0;
    int chapter = -1;  // -1: the front matter
};

// Writes the cache's files as the text goes by. A file no larger than a block is gathered
// and compared with what stands at its name first (an edited book split again leaves most
// files as they were, and comparing costs less than replacing); a larger one is written in
// pieces. Files are made by their names in the folder held open (CacheFolder).
class CacheWriter
{
public:
    // emptyFolder: the folder held nothing when the split began, so no file can be compared.
    // inTwo: files are written by a thread of its own too, as it keeps up (worth it for a book
    // of many files); at most a block waits for it.
    CacheWriter(const QString &bookDir, qsizetype gatherBytes, bool emptyFolder, bool inTwo)
        : m_bookDir(bookDir), m_folder(bookDir), m_gatherBytes(gatherBytes), m_compare(!emptyFolder)
    {
        if (inTwo)
            m_background = std::make_unique<BackgroundWriter>(m_folder, gatherBytes);
    }

    void Begin(const CacheFile &file)
    {
        m_name = NativePath(file.name);
        m_gathered.clear();
        m_whole = {};
        m_pieces = 0;
        if (file.to - file.from > m_gatherBytes)
            m_writer.emplace(m_bookDir + file.name);
    }
    // The bytes stay valid until End or PieceEnds: a file that lies in one piece is written
    // from it without a copy.
    void Add(QByteArrayView bytes)
    {
        if (m_writer) {
            m_writer->Append(bytes);
        } else if (m_pieces++ == 0) {
            m_whole = bytes;
        } else {
            m_gathered += bytes;
        }
    }
    // The piece the bytes were given from is about to be replaced.
    void PieceEnds()
    {
        if (m_pieces == 1 && m_gathered.isEmpty())
            m_gathered = m_whole.toByteArray();
    }
    bool End(int *error)
    {
        if (m_writer) {
            const bool written = m_writer->Commit(error);
            m_writer.reset();
            return written;
        }
        const QByteArrayView bytes = m_pieces > 1 ? QByteArrayView(m_gathered) : m_whole;
        if (m_background && m_background->Offer(m_name, bytes, m_compare))
            return true;
        return (m_compare && m_folder.Holds(m_name, bytes)) || m_folder.Write(m_name, bytes, error);
    }
    // Waits for the files written beside; false, with the error of the first that could not
    // be written, when any could not.
    bool Finish(int *error) { return !m_background || m_background->Finish(error); }

private:
    QString m_bookDir;
    CacheFolder m_folder;
    qsizetype m_gatherBytes;
    bool m_compare;
    QByteArray m_name;
    QByteArray m_gathered;
    QByteArrayView m_whole;
    int m_pieces = 0;
    std::optional<FileWriter> m_writer;
    std::unique_ptr<BackgroundWriter> m_background;
};

// Whether the file, which no chapter of the book's index names now, is one the cache wrote:
// a front matter file ("卷首", "_"s, ".txt"), or a chapter file, whose name is the one
// ChapterFileNames gives the title its first line holds (" (k)" and "_"s after it for a
// repeated title). Anything else in the folder is the reader's own.
bool CacheWrote(int dir, const QByteArray &name)
{
    const QString file = PathFromNative(name);
    if (!file.endsWith(u".txt"_s) || file.startsWith(u'.'))
        return false;
    const QString stem = file.chopped(4);
    static const QRegularExpression frontMatter(u"^卷首_*$"_s);
    if (frontMatter.match(stem).hasMatch())
        return true;
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    QByteArray head(MaxTitleBytes + 16, Qt::Uninitialized);
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        do
            got = ::read(fd, head.data(), size_t(head.size()));
        while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    if (got <= 0)
        return false;
    head.truncate(got);
    QByteArrayView line(head);
    if (const qsizetype end = line.indexOf('\n'); end >= 0)
        line.truncate(end);
    if (const qsizetype cr = line.indexOf('\r'); cr >= 0)
        line.truncate(cr);
    const QString base = ChapterFileNames({line.first(qMin(line.size(), MaxTitleBytes)).toByteArray()})[0].chopped(4);
    if (stem == base)
        return true;
    static const QRegularExpression numbered(u"^ \\([0-9]+\\)_*$"_s);
    return stem.startsWith(base) && numbered.match(QStringView(stem).sliced(base.size())).hasMatch();
}

// Removes the files of the book's folder that the cache wrote for an earlier split and that
// the index no longer names: trying a rule that cuts a book into a hundred thousand lines and
// going back would leave them all behind. The names kept are looked up by a 64-bit hash of
// their bytes on disk (a set of the names themselves took tens of megabytes for a book of a
// million chapters); a stale file whose name shared a kept one's hash would only stay.
void RemoveStaleFiles(const QString &bookDir, const ChapterFiles &chapterFiles, const QString &frontMatterFile)
{
    const auto hashOf = [](QByteArrayView name) { return quint64(XXH3_64bits(name.data(), size_t(name.size()))); };
    std::vector<quint64> keep;
    keep.reserve(size_t(chapterFiles.size()) + 1);
    for (qsizetype k = 0; k < chapterFiles.size(); ++k)
        keep.push_back(hashOf(NativePath(chapterFiles.View(k))));
    keep.push_back(hashOf(NativePath(frontMatterFile)));
    std::sort(keep.begin(), keep.end());
    DIR *dir = ::opendir(NativePath(bookDir).constData());
    if (!dir)
        return;
    QList<QByteArray> stale;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!std::binary_search(keep.cbegin(), keep.cend(), hashOf(name)) && CacheWrote(::dirfd(dir), name))
            stale.append(name);
    }
    for (const QByteArray &name : stale)
        ::unlinkat(::dirfd(dir), name.constData(), 0);
    ::closedir(dir);
}

// Past the last line end of the piece that is sure to be whole: a LF, or a CR with a byte after
// it in the piece (a CR that ends the piece may be the first half of a CR LF whose LF opens
// the next one); 0 when no line ends in it. Looking for LF alone held a book whose lines end
// in CR alone (old Mac editors) in memory whole, as one line cut by every piece.
qsizetype WholeLinesEnd(QByteArrayView piece)
{
    const qsizetype lastLf = piece.lastIndexOf('\n');
    const qsizetype lastCr = piece.isEmpty() ? -1 : piece.chopped(1).lastIndexOf('\r');
    return qMax(lastLf, lastCr) + 1;
}

// How many bytes of the whole lines that follow end the line a piece's end cut: up to the
// first line end, or, when the cut line ended in a CR, the LF that makes it a CR LF (nothing
// when none follows: the CR ended the line).
qsizetype CutLineRest(QByteArrayView cutLine, QByteArrayView whole)
{
    if (cutLine.endsWith('\r'))
        return whole.startsWith('\n') ? 1 : 0;
    return LineFrom(whole, 0).next;
}

// Gives the text's whole lines to addLines(lines, base) in order, a line cut by the end of a
// piece joined to the rest of it first; reading, when given, is told of every piece, and it
// and addLines may stop it (then false). *textSize: the text's bytes given.
template <typename AddLines>
bool ForEachLines(BookReader &reader, TextPieces &pieces, const ReadProgress &reading, qsizetype *textSize,
                  AddLines &&addLines)
{
    QByteArray cutLine;
    qsizetype offset = 0;
    const auto add = [&](QByteArrayView lines) {
        const qsizetype base = offset;
        offset += lines.size();
        return addLines(lines, base);
    };
    for (QByteArrayView piece = pieces.Next(); !piece.isEmpty(); piece = pieces.Next()) {
        if (reading && !reading(reader.Offset(), reader.Size()))
            return false;
        const qsizetype wholeEnd = WholeLinesEnd(piece);
        if (wholeEnd == 0) {
            cutLine += piece;
            continue;
        }
        QByteArrayView whole = piece.first(wholeEnd);
        if (!cutLine.isEmpty()) {
            const qsizetype rest = CutLineRest(cutLine, whole);
            cutLine += whole.first(rest);
            if (!add(cutLine))
                return false;
            cutLine.clear();
            whole = whole.sliced(rest);
        }
        if (!add(whole))
            return false;
        cutLine = piece.sliced(wholeEnd).toByteArray();
    }
    if (!cutLine.isEmpty() && !add(cutLine))
        return false;
    *textSize = offset;
    return true;
}

// What a split wrote, for the index that finishes it.
struct WrittenFiles
{
    QList<qint64> sizes;            // each chapter's bytes
    qint64 frontMatterSize = -1;    // -1: no front matter file
    bool complete = true;           // every file was written
    int error = 0;                  // the first write that failed
    QByteArray signature;           // the book file's state it was read in
    QByteArray fingerprint;
    bool storable = true;           // the index can give every title back
    bool removeStale = false;       // the folder may hold files of an earlier split
};

// Ends a split whose files are written: the record of their sizes, then the finished index,
// then the files of earlier splits that the index no longer names.
SplitResult FinishSplit(SplitResult result, const QString &indexFile, const WrittenFiles &written)
{
    result.chapterSizes = written.sizes;
    result.frontMatterSize = qMax<qint64>(0, written.frontMatterSize);
    bool complete = written.complete;
    int error = written.error;
    if (complete) {
        const QByteArray sizesText = SizesText(written.frontMatterSize, written.sizes);
        // Written before the index that its hash belongs to; one that cannot be written only
        // makes the next open look at every file.
        WriteFileBytes(SizesRecordOf(result.bookDir), SizesRecord(written.frontMatterSize, written.sizes),
                       WriteMode::Atomic);
        int why = 0;
        complete = WriteBookIndex(indexFile,
                                  {result.titles, result.chapterCount, result.frontMatterFile, result.rule,
                                   result.mergeRepeated, result.chosenEncoding, sizesText, written.signature,
                                   written.storable ? written.fingerprint : QByteArray(), result.namedHeadings,
                                   result.volumes},
                                  &why);
        if (!complete && error == 0)
            error = why;
    }
    result.writeError = error;
    if (complete && written.storable)
        result.fingerprint = written.fingerprint;
    if (complete)
        result.signature = written.signature;
    if (complete && written.removeStale)
        RemoveStaleFiles(result.bookDir, result.chapterFiles, result.frontMatterFile);
    result.outcome = complete ? SplitOutcome::Done : SplitOutcome::NotWritten;
    return result;
}

// Writes the index of a split under way: "章节数" = 0, the titles so far and the choices.
bool WriteUnfinishedIndex(const QString &indexFile, const SplitResult &result, const QList<QByteArray> &titles,
                          int *error = nullptr)
{
    return WriteBookIndex(indexFile,
                          {titles, 0, {}, result.rule, result.mergeRepeated, result.chosenEncoding, {}, {}, {},
                           result.namedHeadings},
                          error);
}

// Each chapter's bytes: to the next one's start, the last to the text's end.
QList<qint64> ChapterSizes(const QList<FoundHeading> &headings, qsizetype textSize)
{
    QList<qint64> sizes;
    sizes.reserve(headings.size());
    for (qsizetype k = 0; k < headings.size(); ++k)
        sizes.append((k + 1 < headings.size() ? headings[k + 1].start : textSize) - headings[k].start);
    return sizes;
}

bool IndexCanHoldAll(const QList<QByteArray> &titles)
{
    return std::all_of(titles.cbegin(), titles.cend(), [](const QByteArray &title) { return IndexCanHold(title); });
}

// How the one reading of a book split into an empty folder ended.
enum class OneReading {
    Done,        // the files are written (or could not be: written says so), the index is not
    Stopped,     // stopped by a progress callback: the index says 0 and names the chapters begun
                 // (no index when none was)
    ReadAgain,   // nothing is left behind: the book changed while it was read, the user's rule
                 // could not be run over it, or it holds no text; the split reads it as usual
    WriteAgain   // the whole reading chose other headings than those the files were written
                 // at (the fallback rules): they stay, to be compared with the right ones in a
                 // second reading, and what the first found is given back
};

// Whether the fallback rules, not the heading pattern, are likely to split the book, judged
// from the headings found so far: files written at the pattern's would be written again. A
// book's first candidates may all be named lines (序, 楔子) before its first chapter, so it
// takes a few to judge.
bool FallbackLikely(const HeadingCollector &collector)
{
    constexpr qsizetype EnoughToJudge = 16;
    const qsizetype candidates = collector.CandidateCount();
    return candidates >= EnoughToJudge && MayPreferFallback(collector.PatternHeadings().size(), candidates);
}

// Splits a book into an empty folder in one reading: the files are written as their bytes go
// by, at the headings the pattern (or the user's rule) finds, and the reading's final choice
// is checked against them at its end.
//
// Done leaves the index to the caller: what the reading kept of every heading is gone by then,
// and the index of a book of many chapters is made in memory whole.
OneReading SplitInOneReading(const QString &bookPath, const SplitOptions &options,
                             std::optional<BookEncoding> encoding, const QByteArray &encodingMark,
                             const QString &indexFile, SplitResult &result, ScannedBook &book, WrittenFiles &written)
{
    BookReader reader(bookPath, options.blockBytes);
    if (!reader.IsOpen())
        return OneReading::ReadAgain;
    Fingerprint print;
    TextPieces pieces(reader, &print, encoding);
    // Held apart: what it kept of every heading goes before the names are made.
    std::optional<HeadingCollector> collector(std::in_place, result.rule, result.mergeRepeated);
    FilesAsRead files(result.bookDir, options.blockBytes, result.mergeRepeated, options.progress);
    bool writing = true;
    qsizetype textSize = 0;
    const bool read = ForEachLines(reader, pieces, options.reading, &textSize, [&](QByteArrayView lines, qsizetype base) {
        collector->AddLines(lines, base);
        if (writing && FallbackLikely(*collector)) {
            files.Stop();
            writing = false;
        }
        return !writing || files.Add(lines, base, collector->PatternHeadings());
    });
    result.encoding = pieces.Encoding();
    result.damaged = pieces.Damaged();
    result.cutAtZero = pieces.CutAtZero();
    if (!read) {
        files.Stop();
        // Stopped before its first chapter, the split leaves nothing: the folder stays empty
        // and the next open splits the book as a first split again.
        const QList<QByteArray> begun = files.TitlesBegun(collector->PatternHeadings());
        if (!begun.isEmpty())
            WriteUnfinishedIndex(indexFile, result, begun);
        return OneReading::Stopped;
    }
    written.complete = files.Finish(&written.error);
    if (reader.Changed() || !collector->RuleOutcome().IsOk()) {
        files.Remove(collector->PatternHeadings());
        return OneReading::ReadAgain;
    }
    QList<FoundHeading> headings = collector->Finish();
    const qsizetype frontEnd = headings.isEmpty() ? textSize : headings.front().start;
    const qsizetype firstBlankFrom = headings.isEmpty() ? collector->TrailingBlankFrom() : headings.front().blankFrom;
    const bool hasFront = frontEnd > 0 && firstBlankFrom != 0;
    if (headings.isEmpty() && !hasFront)
        return OneReading::ReadAgain;
    if (!files.Matches(headings, collector->PatternHeadings(), hasFront)) {
        // What the reading found serves the writing as a first reading would.
        book.readable = true;
        book.signature = reader.Signature();
        book.fingerprint = print.Value();
        book.encoding = pieces.Encoding();
        book.damaged = pieces.Damaged();
        book.cutAtZero = pieces.CutAtZero();
        book.volumes = collector->Volumes(headings);
        book.headings = std::move(headings);
        book.textSize = textSize;
        book.trailingBlankFrom = collector->TrailingBlankFrom();
        return OneReading::WriteAgain;
    }
    for (const FoundVolume &volume : collector->Volumes(headings))
        result.volumes.append({int(volume.chapter), volume.line.title});
    collector.reset();
    written.sizes = ChapterSizes(headings, textSize);
    result.titles.reserve(headings.size());
    for (const FoundHeading &heading : headings)
        result.titles.append(heading.title);
    result.chapterCount = int(result.titles.size());
    headings = {};
    result.chapterFiles = ChapterFileNames(result.titles);
    result.frontMatterFile = hasFront ? FrontMatterFileName(result.chapterFiles) : QString();
    int why = 0;
    if (hasFront && !files.WriteFrontMatter(result.frontMatterFile, &why) && written.complete) {
        written.complete = false;
        written.error = why;
    }
    written.frontMatterSize = hasFront ? frontEnd : -1;
    written.signature = reader.Signature();
    written.fingerprint = FingerprintUnder(print.Value(), result.rule, result.mergeRepeated, result.namedHeadings)
                          + encodingMark;
    written.storable = IndexCanHoldAll(result.titles);
    return OneReading::Done;
}

} // namespace

// Reads the book once: its fingerprint, and its headings found in whole lines; a line cut by
// the end of a piece waits for the rest of it.
ScannedBook ScanBook(const QString &path, const QString &rule, bool merge, qsizetype blockBytes,
                     std::optional<BookEncoding> encoding, bool named, ScanHash hash, const ReadProgress &reading)
{
    ScannedBook scanned;
    BookReader reader(path, blockBytes);
    if (!reader.IsOpen())
        return scanned;
    scanned.readable = true;
    scanned.signature = reader.Signature();
    Fingerprint print;
    TextPieces pieces(reader, hash == ScanHash::Fingerprint ? &print : nullptr, encoding);
    HeadingCollector collector(rule, merge, named);
    const auto addLines = [&collector](QByteArrayView lines, qsizetype base) {
        collector.AddLines(lines, base);
        return true;
    };
    if (!ForEachLines(reader, pieces, reading, &scanned.textSize, addLines)) {
        scanned.stopped = true;
        return scanned;
    }
    scanned.changed = reader.Changed();
    scanned.ruleOutcome = collector.RuleOutcome();
    if (hash == ScanHash::Fingerprint)
        scanned.fingerprint = print.Value();
    scanned.encoding = pieces.Encoding();
    scanned.damaged = pieces.Damaged();
    scanned.cutAtZero = pieces.CutAtZero();
    scanned.headings = collector.Finish();
    scanned.volumes = collector.Volumes(scanned.headings);
    scanned.trailingBlankFrom = collector.TrailingBlankFrom();
    return scanned;
}

SplitResult SplitBook(const QString &bookPath, const QString &dataRoot, const SplitOptions &options)
{
    SplitResult result;
    const QString name = BookNameOf(bookPath);
    result.bookName = NameAsGbk(name);
    result.bookDir = BookDirOf(dataRoot, name);
    QList<QByteArray> &titles = result.titles;
    int folderError = 0;
    // A file that could not be made in a folder that could not be made is told by the folder's
    // reason (a read-only disk), not by the file's (no such folder).
    const auto told = [&folderError](SplitResult split) {
        if (folderError != 0 && split.writeError == ENOENT)
            split.writeError = folderError;
        return split;
    };
    const auto finish = [&result, &told](SplitOutcome outcome) {
        result.outcome = outcome;
        return told(result);
    };
    // Nothing is created or replaced for a book that cannot be read: its cache stays as it was.
    const QByteArray signature = FileSignature(bookPath);
    if (signature.isEmpty() || CheckBookFile(bookPath) == BookFileProblem::Unreadable)
        return finish(SplitOutcome::Unreadable);
    // A book split for the first time has nothing in its folder to compare its files with.
    const bool emptyFolder = FolderIsEmpty(result.bookDir);
    folderError = EnsureBookDir(result.bookDir);
    const QString indexFile = BookIndexFileOf(result.bookDir, name);

    StoredIndex index = ReadStoredIndex(indexFile, options.blockBytes);
    std::optional<BookIndex> stored = std::move(index.finished);
    const IndexChoices kept = index.choices;
    result.rule = options.rule.value_or(kept.rule);
    result.mergeRepeated = options.mergeRepeated.value_or(kept.merge);
    // A name that stands for no encoding (an index edited by hand) is no choice.
    result.chosenEncoding = options.chosenEncoding.value_or(kept.encoding);
    if (!EncodingNamed(result.chosenEncoding))
        result.chosenEncoding.clear();
    const std::optional<BookEncoding> encoding =
        options.encoding ? options.encoding
                         : result.chosenEncoding.isEmpty() ? std::nullopt : EncodingNamed(result.chosenEncoding);
    result.namedHeadings = options.namedHeadings.value_or(kept.named);
    const auto storedCacheHolds = [&] {
        ChapterFiles files = ChapterFileNames(stored->titles);
        const bool hasFront = !stored->frontMatterFile.isEmpty();
        std::optional<RecordedSizes> recorded;
        if (options.check == CacheCheck::Recorded)
            recorded = ReadSizesRecord(result.bookDir, files.size(), hasFront, stored->sizes);
        if (!recorded) {
            CacheSizes onDisk = SizesOnDisk(result.bookDir, stored->frontMatterFile, files);
            if (onDisk.hash != stored->sizes)
                return false;
            recorded = RecordedSizes{hasFront ? onDisk.frontMatterSize : -1, std::move(onDisk.chapterSizes)};
            // A cache from before the record, or one whose record was lost, gets it now.
            if (!ReadSizesRecord(result.bookDir, files.size(), hasFront, stored->sizes))
                WriteFileBytes(SizesRecordOf(result.bookDir), SizesRecord(recorded->frontMatterSize, recorded->chapterSizes),
                               WriteMode::Atomic);
        }
        result.chapterSizes = std::move(recorded->chapterSizes);
        result.frontMatterSize = qMax<qint64>(0, recorded->frontMatterSize);
        titles = stored->titles;
        result.chapterCount = int(titles.size());
        result.chapterFiles = std::move(files);
        result.frontMatterFile = stored->frontMatterFile;
        result.volumes = stored->volumes;
        return true;
    };
    // An unchanged file (same inode, size and change time) needs no hash at all.
    // A chosen encoding ends the fingerprint, so a cache made under another is made again.
    const QByteArray encodingMark = encoding ? "-e:" + EncodingName(*encoding).toLatin1() : QByteArray();
    const bool sameEncoding = stored && stored->encoding == result.chosenEncoding
                              && (encoding ? stored->fingerprint.endsWith(encodingMark)
                                                          : !stored->fingerprint.contains("-e:"));
    if (stored && sameEncoding && stored->signature == signature && stored->fingerprint.startsWith(FingerprintVersion())
        && stored->rule == result.rule && stored->merge == result.mergeRepeated && stored->named == result.namedHeadings && storedCacheHolds()) {
        result.fingerprint = stored->fingerprint;
        result.signature = signature;
        return finish(SplitOutcome::Done);
    }

    // From here the book is read: the split's memory is its lists, grown a chapter at a time,
    // and in small pages it holds what they use. A cache taken as it stands (above) makes its
    // lists at once, as an open does, in large pages.
    const LargePagesPause smallPages;

    // Through the reading only the old index's fingerprint is kept: its titles, for a book of
    // many chapters, stood beside the headings found. In the rare case the fingerprint says it
    // holds the book still, it is read again.
    const QByteArray storedFingerprint = stored ? stored->fingerprint : QByteArray();
    stored.reset();

    // A book split for the first time is read once, its files written as their bytes go by.
    bool folderHoldsNothing = emptyFolder;
    ScannedBook book;
    if (emptyFolder && !result.namedHeadings) {
        WrittenFiles written;
        switch (SplitInOneReading(bookPath, options, encoding, encodingMark, indexFile, result, book, written)) {
        case OneReading::Done:
            // A split whose files could not all be written leaves the index unfinished: the
            // next open splits again.
            if (!written.complete)
                WriteUnfinishedIndex(indexFile, result, result.titles);
            if (options.progress)
                options.progress(result.chapterCount, result.chapterCount);
            return told(FinishSplit(std::move(result), indexFile, written));
        case OneReading::Stopped:
            return finish(SplitOutcome::Stopped);
        case OneReading::WriteAgain:
            folderHoldsNothing = false;
            break;
        case OneReading::ReadAgain:
            break;
        }
    }

    // A book rewritten while it is read is read again; one that keeps changing is left alone.
    const bool readOnce = book.readable;
    for (int attempt = 0; attempt < 3 && !readOnce; ++attempt) {
        book = ScanBook(bookPath, result.rule, result.mergeRepeated, options.blockBytes, encoding,
                        result.namedHeadings, ScanHash::Fingerprint, options.reading);
        if (book.stopped)
            return finish(SplitOutcome::Stopped);
        if (!book.readable || !book.changed)
            break;
    }
    if (book.readable && !book.changed && !book.ruleOutcome.IsOk()) {
        // A rule that cannot be run (an index edited by hand, a rule that runs out of work)
        // gives way to the default rules, and the index then says so.
        result.ruleOutcome = book.ruleOutcome;
        result.rule.clear();
        book = ScanBook(bookPath, result.rule, result.mergeRepeated, options.blockBytes, encoding,
                        result.namedHeadings, ScanHash::Fingerprint, options.reading);
        if (book.stopped)
            return finish(SplitOutcome::Stopped);
    }
    result.encoding = book.encoding;
    result.damaged = book.damaged;
    result.cutAtZero = book.cutAtZero;
    if (!book.readable)
        return finish(SplitOutcome::Unreadable);
    if (book.changed)
        return finish(SplitOutcome::Changed);
    const QByteArray fingerprint = FingerprintUnder(book.fingerprint, result.rule, result.mergeRepeated, result.namedHeadings)
                                   + encodingMark;
    if (!storedFingerprint.isEmpty() && storedFingerprint == fingerprint)
        stored = ReadStoredIndex(indexFile, options.blockBytes).finished;
    if (stored && stored->fingerprint == fingerprint && storedCacheHolds()) {
        // The same bytes under a new signature (copied, touched): remember the new one.
        WriteBookIndex(indexFile, {stored->titles, result.chapterCount, stored->frontMatterFile, result.rule,
                                   result.mergeRepeated, result.chosenEncoding, stored->sizes, book.signature, fingerprint,
                                   result.namedHeadings, stored->volumes});
        result.fingerprint = fingerprint;
        result.signature = book.signature;
        return finish(SplitOutcome::Done);
    }
    stored.reset();
    titles.clear();

    const int count = int(book.headings.size());
    result.chapterCount = count;
    titles.reserve(count);
    bool storable = true;
    // Each chapter's size (to the next one's start) is all the rest needs of its heading: the
    // headings go before the names are made and the files written.
    QList<qint64> sizes;
    sizes.reserve(count);
    const QList<FoundHeading> &headings = book.headings;
    for (qsizetype k = 0; k < count; ++k) {
        titles.append(headings[k].title);
        sizes.append((k + 1 < count ? headings[k + 1].start : book.textSize) - headings[k].start);
        storable = storable && IndexCanHold(titles.back());
    }
    const qsizetype frontEnd = count > 0 ? headings.front().start : book.textSize;
    const qsizetype firstBlankFrom = count > 0 ? headings.front().blankFrom : book.trailingBlankFrom;
    book.headings = {};
    result.chapterFiles = ChapterFileNames(titles);
    for (const FoundVolume &volume : book.volumes)
        result.volumes.append({int(volume.chapter), volume.line.title});
    const bool frontIsBlank = firstBlankFrom == 0;
    if (frontEnd > 0 && !frontIsBlank)
        result.frontMatterFile = FrontMatterFileName(result.chapterFiles);

    // A book without text whose index already says so needs no write.
    if (count == 0 && result.frontMatterFile.isEmpty() && kept.count == 0 && !kept.finished && result.rule == kept.rule
        && result.mergeRepeated == kept.merge && result.namedHeadings == kept.named)
        return finish(SplitOutcome::Done);

    int error = 0;
    const auto noteError = [&error](int why) {
        if (error == 0)
            error = why;
    };
    int why = 0;
    bool complete = WriteUnfinishedIndex(indexFile, result, titles, &why);
    if (!complete)
        noteError(why);

    // The files in the order their bytes come: the front matter, when there is one, then
    // every chapter from the first heading on, one after another. Asked for in that order.
    const bool hasFront = !result.frontMatterFile.isEmpty();
    const qsizetype fileCount = count + (hasFront ? 1 : 0);
    qsizetype chapterStart = frontEnd;
    qsizetype chapterAsked = -1;
    const auto fileAt = [&](qsizetype i) -> CacheFile {
        if (hasFront && i == 0)
            return {result.frontMatterFile, 0, frontEnd, -1};
        const int k = int(i - (hasFront ? 1 : 0));
        if (k != chapterAsked && chapterAsked >= 0)
            chapterStart += sizes[chapterAsked];
        chapterAsked = k;
        return {result.chapterFiles[k], chapterStart, chapterStart + sizes[k], k};
    };
    // The second reading: every file's bytes are written as they go by.
    BookReader reader(bookPath, options.blockBytes);
    TextPieces pieces(reader, nullptr, book.encoding);
    CacheWriter writer(result.bookDir, options.blockBytes, folderHoldsNothing, fileCount >= 16);
    qsizetype at = 0;
    qsizetype next = 0;
    bool open = false;
    const auto begin = [&](const CacheFile &file) {
        if (file.chapter >= 0 && options.progress && !options.progress(file.chapter, count))
            return false;
        writer.Begin(file);
        open = true;
        return true;
    };
    QByteArrayView piece = pieces.Next();
    while (next < fileCount) {
        const CacheFile file = fileAt(next);
        if (!open && at >= file.from && !begin(file))
            return finish(SplitOutcome::Stopped);
        if (open && at == file.to) {
            why = 0;
            if (!writer.End(&why)) {
                complete = false;
                noteError(why);
            }
            open = false;
            ++next;
            continue;
        }
        if (piece.isEmpty()) {
            // The text ends before the file does: the book was cut short since it was read.
            if (open)
                writer.PieceEnds();
            piece = pieces.Next();
            if (piece.isEmpty())
                break;
            continue;
        }
        const qsizetype take = qMin(piece.size(), (open ? file.to : file.from) - at);
        if (open)
            writer.Add(piece.first(take));
        piece = piece.sliced(take);
        at += take;
    }
    why = 0;
    if (!writer.Finish(&why)) {
        complete = false;
        noteError(why);
    }
    const bool changed = next < fileCount || reader.Changed() || reader.Signature() != book.signature;
    if (changed) {
        result.writeError = error;
        return finish(SplitOutcome::Changed);
    }
    if (options.progress)
        options.progress(count, count);
    // A folder that held nothing when the split began holds no file of an earlier one.
    return told(FinishSplit(std::move(result), indexFile,
                            {std::move(sizes), result.frontMatterFile.isEmpty() ? -1 : frontEnd, complete, error,
                             book.signature, fingerprint, storable, !folderHoldsNothing}));
}

} // namespace core
