#include "booksplitter.h"

#include "bookfile.h"
#include "booktext.h"
#include "chapternames.h"
#include "codepage.h"
#include "fasthash.h"
#include "fileio.h"
#include "fingerprint.h"
#include "headingrules.h"
#include "inidocument.h"
#include "inifile.h"
#include "nativepath.h"
#include "numbertext.h"
#include "paths.h"
#include "tableofcontents.h"
#include "textbuffer.h"

#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {
namespace {

using namespace Qt::StringLiterals;

// The section and keys of a book's index, in GBK.
struct IndexKeys
{
    QByteArray section = "Data";
    QByteArray count = Gbk(u"章节数");
    QByteArray fingerprint = Gbk(u"指纹");
    QByteArray frontMatter = Gbk(u"卷首");
    QByteArray rule = Gbk(u"规则");
    QByteArray merge = Gbk(u"合并重复标题");
    QByteArray sizes = Gbk(u"章节大小");
    QByteArray signature = Gbk(u"文件状态");
};

const IndexKeys &Keys()
{
    static const IndexKeys keys;
    return keys;
}

QByteArray TitleKey(qsizetype k)
{
    static const QByteArray prefix = Gbk(u"章节_");
    return prefix + QByteArray::number(k);
}

// What a finished index says about the cache.
struct StoredCache
{
    QList<QByteArray> titles;
    QString frontMatterFile;
    QString rule;
    bool merge = false;
    QByteArray sizes;
    QByteArray signature;
    QByteArray fingerprint;
};

// The cache a finished index describes; nothing when it has no fingerprint (missing, cut
// off, or written before fingerprints), a count that is not plain decimal, or lacks a title.
std::optional<StoredCache> ReadBack(const IniDocument &index)
{
    StoredCache stored;
    const auto value = [&index](const QByteArray &key) {
        return index.Value(Keys().section, key).value_or(QByteArray());
    };
    stored.fingerprint = value(Keys().fingerprint);
    const QByteArray countText = value(Keys().count);
    const int count = IntFromText(countText);
    if (stored.fingerprint.isEmpty() || countText != QByteArray::number(count) || count < 0)
        return std::nullopt;
    // The last title is looked up first, so a damaged count cannot start a long loop.
    if ((count > 0 && !index.Value(Keys().section, TitleKey(count))) || index.Value(Keys().section, TitleKey(count + 1)))
        return std::nullopt;
    stored.titles.reserve(count);
    for (int k = 1; k <= count; ++k) {
        auto title = index.Value(Keys().section, TitleKey(k));
        if (!title)
            return std::nullopt;
        stored.titles.append(*std::move(title));
    }
    stored.frontMatterFile = FromGbk(value(Keys().frontMatter));
    stored.rule = FromGbk(value(Keys().rule));
    stored.merge = TextIsTrue(value(Keys().merge));
    stored.sizes = value(Keys().sizes);
    stored.signature = value(Keys().signature);
    return stored;
}

// The cache as an index written by SplitBook describes it, read line by line in the order it
// was written; nothing when the index was written otherwise (by hand, by an older version),
// which ReadBack then reads as any INI file. Reading a big index this way costs a third of
// building its lookup table.
std::optional<StoredCache> ReadBackInWrittenOrder(QByteArrayView bytes)
{
    QByteArrayView rest = bytes;
    const auto nextLine = [&rest]() -> std::optional<QByteArrayView> {
        const qsizetype end = rest.indexOf("\r\n");
        if (end < 0)
            return std::nullopt;
        const QByteArrayView line = rest.first(end);
        rest = rest.sliced(end + 2);
        return line;
    };
    const auto valueOf = [&nextLine](const QByteArray &key) -> std::optional<QByteArray> {
        const std::optional<QByteArrayView> line = nextLine();
        if (!line || !line->startsWith(key) || line->size() <= key.size() || line->at(key.size()) != '=')
            return std::nullopt;
        return IniDocument::ValueOf(line->sliced(key.size() + 1));
    };
    const std::optional<QByteArrayView> header = nextLine();
    const std::optional<QByteArray> countText = valueOf(Keys().count);
    if (!header || *header != '[' + Keys().section + ']' || !countText)
        return std::nullopt;
    const int count = IntFromText(*countText);
    if (count < 0 || *countText != QByteArray::number(count) || count > bytes.size() / 8)
        return std::nullopt;
    StoredCache stored;
    stored.titles.reserve(count);
    for (int k = 1; k <= count; ++k) {
        std::optional<QByteArray> title = valueOf(TitleKey(k));
        if (!title)
            return std::nullopt;
        stored.titles.append(*std::move(title));
    }
    if (rest.startsWith(Keys().rule + '=')) {
        const std::optional<QByteArray> rule = valueOf(Keys().rule);
        if (!rule)
            return std::nullopt;
        stored.rule = FromGbk(*rule);
    }
    if (rest.startsWith(Keys().merge + '=')) {
        const std::optional<QByteArray> merge = valueOf(Keys().merge);
        if (!merge)
            return std::nullopt;
        stored.merge = TextIsTrue(*merge);
    }
    if (rest.startsWith(Keys().frontMatter + '=')) {
        const std::optional<QByteArray> front = valueOf(Keys().frontMatter);
        if (!front)
            return std::nullopt;
        stored.frontMatterFile = FromGbk(*front);
    }
    const std::optional<QByteArray> sizes = valueOf(Keys().sizes);
    const std::optional<QByteArray> signature = valueOf(Keys().signature);
    const std::optional<QByteArray> fingerprint = valueOf(Keys().fingerprint);
    if (!sizes || !signature || !fingerprint || fingerprint->isEmpty() || !rest.isEmpty())
        return std::nullopt;
    stored.sizes = *sizes;
    stored.signature = *signature;
    stored.fingerprint = *fingerprint;
    return stored;
}

// A hash of the sizes of the cache's files, front matter first (-1 when there is none).
QByteArray SizesText(qint64 frontMatterSize, const QList<qint64> &chapterSizes)
{
    FastHash hash;
    const auto add = [&hash](qint64 size) {
        const quint64 value = quint64(size);
        unsigned char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<unsigned char>(value >> (8 * i));
        hash.Add(QByteArrayView(reinterpret_cast<const char *>(bytes), 8));
    };
    add(frontMatterSize);
    add(chapterSizes.size());
    for (const qint64 size : chapterSizes)
        add(size);
    return QByteArray::number(hash.Value(), 16).rightJustified(16, '0');
}

struct CacheSizes
{
    QByteArray hash;
    QList<qint64> chapterSizes;
};

// The sizes of the files that stand in the folder now, and their hash; a link, a folder or a
// missing file counts as size -2, so it never matches what was written.
CacheSizes SizesOnDisk(const QString &bookDir, const QString &frontMatterFile, const QStringList &chapterFiles)
{
    // Names looked up in the open folder, not as whole paths: the walk down to the folder is
    // done once instead of once per chapter.
    const int dir = ::open(NativePath(bookDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto closeDir = qScopeGuard([dir] {
        if (dir >= 0)
            ::close(dir);
    });
    const auto sizeOf = [dir](const QString &file) {
        struct stat info {};
        const bool regular = dir >= 0 && ::fstatat(dir, NativePath(file).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                             && S_ISREG(info.st_mode);
        return regular ? qint64(info.st_size) : qint64(-2);
    };
    QList<qint64> sizes;
    sizes.reserve(chapterFiles.size());
    for (const QString &file : chapterFiles)
        sizes.append(sizeOf(file));
    QByteArray hash = SizesText(frontMatterFile.isEmpty() ? -1 : sizeOf(frontMatterFile), sizes);
    return {std::move(hash), std::move(sizes)};
}

struct IndexContent
{
    const QList<QByteArray> &titles;
    int count = 0;
    QString frontMatterFile;
    QString rule;
    bool merge = false;
    QByteArray sizes;
    QByteArray signature;
    QByteArray fingerprint;  // empty while the split is under way
};

// The index text. Titles are written so that they read back unchanged.
QByteArray IndexText(const IndexContent &content)
{
    QByteArray text = '[' + Keys().section + "]\r\n" + Keys().count + '=' + QByteArray::number(content.count) + "\r\n";
    for (qsizetype k = 0; k < content.titles.size(); ++k)
        text += TitleKey(k + 1) + '=' + IniQuoted(content.titles[k]) + "\r\n";
    // The rule stands also in an unfinished index, so a split cut off keeps it.
    if (!content.rule.isEmpty())
        text += Keys().rule + '=' + IniQuoted(ToGbk(content.rule)) + "\r\n";
    if (content.merge)
        text += Keys().merge + '=' + BoolText(true) + "\r\n";
    if (content.fingerprint.isEmpty())
        return text;
    if (!content.frontMatterFile.isEmpty())
        text += Keys().frontMatter + '=' + IniQuoted(ToGbk(content.frontMatterFile)) + "\r\n";
    text += Keys().sizes + '=' + content.sizes + "\r\n";
    text += Keys().signature + '=' + content.signature + "\r\n";
    text += Keys().fingerprint + '=' + content.fingerprint + "\r\n";
    return text;
}

// A title the index cannot give back as it is would name another file on reading.
bool IndexCanHold(const QByteArray &title)
{
    return title.size() <= IniDocument::MaxValueBytes && !title.contains('\r')
           && !title.contains('\n');
}

// The title of a heading line: up to its first CR (a book with CR-only line ends is one
// line), and no longer than MaxTitleBytes, cut at a character boundary.
QByteArray TitleOf(QByteArrayView line)
{
    const qsizetype cr = line.indexOf('\r');
    if (cr >= 0)
        line.truncate(cr);
    const auto *begin = reinterpret_cast<const unsigned char *>(line.data());
    const auto *end = begin + line.size();
    const unsigned char *p = begin;
    while (p < end) {
        const int length = GbkCharLength(p, end);
        if (p + length - begin > MaxTitleBytes)
            break;
        p += length;
    }
    return line.first(p - begin).toByteArray();
}

// The front matter's file name: one no chapter uses.
QString FrontMatterFileName(const QStringList &chapterFiles)
{
    const QSet<QString> used(chapterFiles.cbegin(), chapterFiles.cend());
    QString name = u"卷首"_s;
    while (used.contains(name + u".txt"_s))
        name += u'_';
    return name + u".txt"_s;
}

// The book folder, made a real folder: a link standing at its name (which would let the
// cache be written outside the data root) is removed first; what it points at stays.
void EnsureBookDir(const QString &bookDir)
{
    QString dir = bookDir;
    if (dir.endsWith(u'/'))
        dir.chop(1);
    if (StatFile(dir, false).kind == FileKind::Link)
        RemoveFile(dir);
    EnsureDirectory(bookDir);
}

} // namespace

// The fingerprint of the book's bytes split by the rule: a rule of the user's adds its hash.
QByteArray FingerprintUnder(const QByteArray &bookFingerprint, const QString &rule, bool merge)
{
    QByteArray print = bookFingerprint;
    if (!rule.isEmpty())
        print += '-' + QByteArray::number(FastHash::Of(ToGbk(rule)), 16);
    return merge ? print + "-m" : print;
}

SplitResult SplitBook(const QString &bookPath, const QString &dataRoot, QList<QByteArray> &titles,
                      const SplitProgress &progress, const std::optional<QString> &rule,
                      std::optional<bool> mergeRepeated)
{
    SplitResult result;
    const QString name = BookNameOf(bookPath);
    result.bookName = NameAsGbk(name);
    result.bookDir = BookDirOf(dataRoot, name);
    titles.clear();
    // Nothing is created or replaced for a book that cannot be read: its cache stays as it was.
    const QByteArray signature = FileSignature(bookPath);
    if (signature.isEmpty() || CheckBookFile(bookPath) == BookFileProblem::Unreadable) {
        result.unreadable = true;
        return result;
    }
    EnsureBookDir(result.bookDir);
    const QString indexFile = BookIndexFileOf(result.bookDir, name);

    const QByteArray indexBytes = ReadCacheFile(indexFile);
    std::optional<StoredCache> stored = ReadBackInWrittenOrder(indexBytes);
    if (!stored)
        stored = ReadBack(IniDocument(indexBytes));
    // An index that is no finished cache may still name the book's rule.
    const QString keptRule = stored ? stored->rule
                                    : FromGbk(IniDocument(indexBytes).Value(Keys().section, Keys().rule).value_or(QByteArray()));
    result.rule = rule.value_or(keptRule);
    const bool keptMerge = stored ? stored->merge
                                  : TextIsTrue(IniDocument(indexBytes).Value(Keys().section, Keys().merge).value_or(QByteArray()));
    result.mergeRepeated = mergeRepeated.value_or(keptMerge);
    const auto storedCacheHolds = [&] {
        const QStringList files = ChapterFileNames(stored->titles);
        CacheSizes onDisk = SizesOnDisk(result.bookDir, stored->frontMatterFile, files);
        if (onDisk.hash != stored->sizes)
            return false;
        result.chapterSizes = std::move(onDisk.chapterSizes);
        titles = stored->titles;
        result.chapterCount = int(titles.size());
        result.chapterFiles = files;
        result.frontMatterFile = stored->frontMatterFile;
        return true;
    };
    // An unchanged file (same inode, size and change time) needs no hash at all.
    if (stored && stored->signature == signature && stored->fingerprint.startsWith(FingerprintVersion())
        && stored->rule == result.rule && stored->merge == result.mergeRepeated && storedCacheHolds()) {
        result.fingerprint = stored->fingerprint;
        return result;
    }

    // A book rewritten while it is read is read again; one that keeps changing is left alone.
    BookBytes book;
    for (int attempt = 0; attempt < 3; ++attempt) {
        book = ReadBook(bookPath);
        if (!book.readable || !book.changed)
            break;
    }
    if (!book.readable || book.changed) {
        result.unreadable = !book.readable;
        result.changed = book.changed;
        return result;
    }
    QByteArray fingerprint = FingerprintUnder(BookFingerprint(book.bytes), result.rule, result.mergeRepeated);
    if (stored && stored->fingerprint == fingerprint && storedCacheHolds()) {
        // The same bytes under a new signature (copied, touched): remember the new one.
        WriteFileBytes(indexFile,
                       IndexText({stored->titles, result.chapterCount, stored->frontMatterFile, result.rule,
                                  result.mergeRepeated, stored->sizes, book.signature, fingerprint}),
                       WriteMode::Atomic);
        result.fingerprint = fingerprint;
        return result;
    }
    titles.clear();

    const BookText text = DecodeBookText(book.bytes);
    TextBuffer buffer;
    buffer.SetText(text.text);
    QList<Heading> headings = result.rule.isEmpty()
                                  ? FindBookHeadings(buffer.View(1, buffer.Size()))
                                  : FindRuleHeadings(buffer.View(1, buffer.Size()), result.rule, &result.ruleOutcome);
    if (!result.ruleOutcome.IsOk()) {
        // A rule that cannot be run (an index edited by hand, a rule that runs out of work)
        // gives way to the default rules, and the index then says so.
        result.rule.clear();
        fingerprint = FingerprintUnder(BookFingerprint(book.bytes), result.rule, result.mergeRepeated);
        headings = FindBookHeadings(buffer.View(1, buffer.Size()));
    }
    if (result.mergeRepeated)
        headings = MergeRepeatedHeadings(buffer.View(1, buffer.Size()), headings);
    const int count = int(headings.size());
    result.chapterCount = count;
    titles.reserve(count);
    bool storable = true;
    for (const Heading &heading : headings) {
        titles.append(TitleOf(buffer.View(heading.start + 1, heading.titleEnd - heading.start)));
        storable = storable && IndexCanHold(titles.back());
    }
    result.chapterFiles = ChapterFileNames(titles);
    const qsizetype frontEnd = count > 0 ? headings.front().start : buffer.Size();
    const QByteArrayView frontMatter = buffer.View(1, frontEnd);
    if (frontEnd > 0 && !IsBlankText(frontMatter))
        result.frontMatterFile = FrontMatterFileName(result.chapterFiles);

    // A book without text whose index already says so needs no write.
    const IniDocument index(indexBytes);
    const int storedCount = IntFromText(index.Value(Keys().section, Keys().count).value_or(QByteArray()));
    if (count == 0 && result.frontMatterFile.isEmpty() && storedCount == 0
        && !index.Value(Keys().section, Keys().fingerprint) && result.rule == keptRule && result.mergeRepeated == keptMerge)
        return result;

    int error = 0;
    const auto write = [&error](const QString &file, QByteArrayView bytes, WriteMode mode) {
        int why = 0;
        const bool written = WriteFileBytes(file, bytes, mode, &why);
        if (!written && error == 0)
            error = why;
        return written;
    };
    bool complete = write(indexFile, IndexText({titles, 0, {}, result.rule, result.mergeRepeated, {}, {}, {}}),
                          WriteMode::Atomic);
    QList<qint64> sizes;
    sizes.reserve(count);
    // Splitting an edited book again leaves most files as they were; comparing costs less
    // than replacing a file, whose old blocks the file system must free.
    const auto keep = [&](const QString &file, QByteArrayView bytes) {
        return FileHolds(file, bytes) || write(file, bytes, WriteMode::Cache);
    };
    if (!result.frontMatterFile.isEmpty())
        complete = keep(result.bookDir + result.frontMatterFile, frontMatter) && complete;
    for (int k = 0; k < count; ++k) {
        if (progress && !progress(k, count)) {
            result.stopped = true;
            result.cacheComplete = false;
            return result;
        }
        const qsizetype start = headings[k].start;
        const qsizetype next = k + 1 < count ? headings[k + 1].start : buffer.Size();
        const QByteArrayView chapter = buffer.View(start + 1, next - start);
        sizes.append(chapter.size());
        complete = keep(result.bookDir + result.chapterFiles[k], chapter) && complete;
    }
    if (progress)
        progress(count, count);
    result.chapterSizes = sizes;
    if (complete) {
        const QByteArray sizesText = SizesText(result.frontMatterFile.isEmpty() ? -1 : frontMatter.size(), sizes);
        complete = write(indexFile,
                         IndexText({titles, count, result.frontMatterFile, result.rule, result.mergeRepeated, sizesText, book.signature,
                                    storable ? fingerprint : QByteArray()}),
                         WriteMode::Atomic);
    }
    result.cacheComplete = complete;
    result.writeError = error;
    if (complete && storable)
        result.fingerprint = fingerprint;
    return result;
}

} // namespace core
