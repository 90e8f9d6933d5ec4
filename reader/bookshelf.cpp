#include "bookshelf.h"

#include "keptanchor.h"
#include "markstore.h"
#include "readerstate.h"
#include "settingkeys.h"

#include "core/bookindex.h"
#include "core/chapternames.h"
#include "core/cleaningrulesfile.h"
#include "core/codepage.h"
#include "core/fileio.h"
#include "core/foldertree.h"
#include "core/inidocument.h"
#include "core/inifile.h"
#include "core/nativepath.h"
#include "core/numbertext.h"
#include "core/paths.h"

#include <QDateTime>
#include <QMap>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace reader {

using core::Gbk;

namespace {

// The reader's own files in a book's folder beside its cache, which stay while its record
// does: the cleaning rules made for the book, and the anchors that find its places again
// after the book was changed.
QByteArrayList OwnFilesIn(const QString &bookDir)
{
    QByteArrayList names;
    for (const QString &file : {core::BookCleaningFile(bookDir), KeptAnchorFile(bookDir, AnchoredPlace::Kept),
                                KeptAnchorFile(bookDir, AnchoredPlace::Record)})
        names.append(core::NativePath(file.sliced(bookDir.size())));
    return names;
}

// The folders directly inside the data folder, links left out.
QStringList FoldersIn(const QString &root)
{
    QStringList folders;
    DIR *dir = opendir(core::NativePath(root).constData());
    if (!dir)
        return folders;
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        struct stat status {};
        if (name == "." || name == ".." || lstat((core::NativePath(root) + name).constData(), &status) != 0
            || !S_ISDIR(status.st_mode))
            continue;
        folders.append(core::PathFromNative(name));
    }
    closedir(dir);
    return folders;
}

qint64 ModifiedAt(const QString &path)
{
    struct stat status {};
    return lstat(core::NativePath(path).constData(), &status) == 0 ? qint64(status.st_mtime) : 0;
}

// The place read to, as kept while reading, else as the reading record holds it.
std::pair<int, qint64> PlaceOf(const core::IniDocument &settings, const QByteArray &key)
{
    const QByteArray kept = settings.Value(Gbk(keys::KeptPlace), key).value_or(QByteArray());
    const QList<QByteArray> parts = kept.split(',');
    if (parts.size() >= 2 && !parts[0].isEmpty())
        return {core::IntFromText(parts[0]), parts[1].toLongLong()};
    return {core::IntFromText(settings.Value(Gbk(keys::ReadingRecord), key).value_or("0")),
            settings.Value(Gbk(keys::ReadingPlace), key).value_or("0").toLongLong()};
}

// What the book's index and cache files tell: chapters, and the share of the book's bytes
// above the place.
void ReadCache(ShelfBook &book, const QString &indexFile, std::pair<int, qint64> place)
{
    // A cache not finished (a split stopped or under way) counts no chapters.
    const std::optional<core::BookIndex> index = core::ReadFinishedIndex(indexFile);
    const QList<QByteArray> titles = index ? index->titles : QList<QByteArray>();
    book.chapters = int(titles.size());
    const core::ChapterFiles files = core::ChapterFileNames(titles);
    const QString front = index ? index->frontMatterFile : QString();
    qint64 total = 0;
    qint64 above = 0;
    if (!front.isEmpty()) {
        total = core::StatFile(book.cacheDir + front, false).size;
        if (place.first > 0)
            above = total;
    }
    for (int k = 1; k <= files.size(); ++k) {
        const qint64 size = core::StatFile(book.cacheDir + files[k - 1], false).size;
        if (k < place.first)
            above += size;
        else if (k == place.first)
            above += std::min(place.second, size);
        total += size;
    }
    if (place.first == 0)
        above += std::min(place.second, total);
    book.progress = total > 0 ? 100.0 * double(above) / double(total) : 0;
}

} // namespace

Bookshelf::Bookshelf(QString dataRoot, Settings &settings, MarkStore *store)
    : m_dataRoot(core::WithSeparator(dataRoot)), m_settings(&settings), m_store(store)
{
}

QList<ShelfBook> Bookshelf::Books(ShelfOrder order) const
{
    const core::IniDocument settings = m_settings->Document();
    // Every trace of a book leads to its cache folder, which names it on the shelf: two books
    // of one name share a folder and a record, so they are one entry.
    QMap<QString, ShelfBook> byFolder;
    const auto entryFor = [&](const QString &bookName) -> ShelfBook & {
        const QString dir = core::BookDirOf(m_dataRoot, bookName);
        ShelfBook &book = byFolder[dir];
        if (book.cacheDir.isEmpty()) {
            book.cacheDir = dir;
            book.name = core::NameAsGbk(bookName);
        }
        return book;
    };
    const auto addPath = [&](const QString &path) {
        if (path.isEmpty())
            return;
        ShelfBook &book = entryFor(core::BookNameOf(path));
        if (book.path.isEmpty())
            book.path = path;
    };
    // Paths, newest first: the book read last, then the recent list.
    addPath(core::FromGbk(settings.Value(Gbk(keys::KeptPlace), Gbk(keys::LastBook)).value_or(QByteArray())));
    addPath(core::FromGbk(settings.Value(Gbk(keys::ReadingRecord), Gbk(keys::LastBook)).value_or(QByteArray())));
    for (int k = 1; k <= ReadingRecord::RecentBookLimit; ++k)
        addPath(core::FromGbk(settings.Value(Gbk(keys::RecentBooks), QByteArray::number(k)).value_or(QByteArray())));
    if (m_store) {
        for (const StoredBook &stored : m_store->Books()) {
            const QString name = stored.path.isEmpty() ? core::FromGbk(stored.name) : core::BookNameOf(stored.path);
            if (name.isEmpty())
                continue;
            ShelfBook &book = entryFor(name);
            if (book.path.isEmpty())
                book.path = stored.path;
            // A book known twice (a copy read from two places) shows its latest.
            if (!book.storeId || stored.lastRead > book.lastRead) {
                book.storeId = stored.id;
                book.lastRead = stored.lastRead;
                book.secondsRead = stored.secondsRead;
                book.marks = stored.marks;
            }
        }
    }
    // A folder is a book's by its index, or by the reader's own files its cache left behind.
    const auto holdsBook = [](const QString &dir, const QString &bookName) {
        if (core::StatFile(core::BookIndexFileOf(dir, bookName), false).kind == core::FileKind::Regular)
            return true;
        const QByteArrayList own = OwnFilesIn(dir);
        return std::any_of(own.cbegin(), own.cend(), [&](const QByteArray &name) {
            return core::StatFile(dir + core::PathFromNative(name), false).kind == core::FileKind::Regular;
        });
    };
    for (const QString &folder : FoldersIn(m_dataRoot)) {
        const QString dir = m_dataRoot + folder + u'/';
        const QString bookName = core::BookNameOfFolder(folder);
        if (!byFolder.contains(dir) && holdsBook(dir, bookName))
            entryFor(bookName).keptFiles = true;
    }
    QList<ShelfBook> books;
    for (ShelfBook &book : byFolder) {
        const QString folderName = book.cacheDir.chopped(1).section(u'/', -1);
        const QString indexFile = core::BookIndexFileOf(book.cacheDir, core::BookNameOfFolder(folderName));
        book.hasCache = core::StatFile(indexFile, false).kind == core::FileKind::Regular;
        book.fileGone = !book.path.isEmpty() && core::StatFile(book.path).kind != core::FileKind::Regular;
        const std::pair<int, qint64> place = PlaceOf(settings, ReadingRecord::RecordKey(book.name));
        book.cleaningRules = int(core::ReadCleaningRules(core::BookCleaningFile(book.cacheDir), Gbk(keys::Cleaning)).size());
        if (book.hasCache) {
            book.cacheBytes = core::FolderBytes(book.cacheDir);
            ReadCache(book, indexFile, place);
            if (book.lastRead == 0)
                book.lastRead = ModifiedAt(indexFile);
        }
        // Only what has a record, a cache, marks or files of its own is a book on the shelf.
        if (book.hasCache || book.storeId || !book.path.isEmpty() || book.keptFiles)
            books.append(book);
    }
    Sort(books, order);
    return books;
}

void Bookshelf::Sort(QList<ShelfBook> &books, ShelfOrder order)
{
    std::stable_sort(books.begin(), books.end(), [order](const ShelfBook &a, const ShelfBook &b) {
        switch (order) {
        case ShelfOrder::LastRead:
            return a.lastRead > b.lastRead;
        case ShelfOrder::Progress:
            return a.progress > b.progress;
        case ShelfOrder::Name:
            break;
        }
        return core::FromGbk(a.name).localeAwareCompare(core::FromGbk(b.name)) < 0;
    });
}

QByteArray Bookshelf::RemovalQuestion(const ShelfBook &book)
{
    QByteArray question = Gbk(u"已删除[") + book.name + Gbk(u"]的章节缓存。是否同时删除它的阅读记录（读到的位置");
    if (book.marks > 0)
        question += Gbk(u"、") + QByteArray::number(book.marks) + Gbk(u" 条书签和笔记");
    if (book.secondsRead > 0)
        question += Gbk(u"、") + QByteArray::number((book.secondsRead + 59) / 60) + Gbk(u" 分钟阅读时间");
    if (book.cleaningRules > 0)
        question += Gbk(u"、本书的 ") + QByteArray::number(book.cleaningRules) + Gbk(u" 条净化规则");
    return question + Gbk(u"）？删除后不能恢复；书的文件本身不会被删除。");
}

ShelfRemoval Bookshelf::Remove(const ShelfBook &book, bool withRecord)
{
    // The folder must be one of the data folder's own, by its name there.
    if (!book.cacheDir.startsWith(m_dataRoot) || !book.cacheDir.endsWith(u'/'))
        return ShelfRemoval::NotInside;
    const QString name = book.cacheDir.mid(m_dataRoot.size()).chopped(1);
    switch (core::RemoveFolderInside(m_dataRoot, name, withRecord ? QByteArrayList() : OwnFilesIn(book.cacheDir))) {
    case core::FolderRemoval::NotInside:
        return ShelfRemoval::NotInside;
    case core::FolderRemoval::Incomplete:
        return ShelfRemoval::CacheLeft;
    case core::FolderRemoval::Removed:
    case core::FolderRemoval::Missing:
        break;
    }
    if (withRecord && !RemoveRecord(book))
        return ShelfRemoval::RecordLeft;
    return ShelfRemoval::Removed;
}

bool Bookshelf::RemoveRecord(const ShelfBook &book)
{
    const QByteArray key = ReadingRecord::RecordKey(book.name);
    const QByteArray path = core::ToGbk(book.path);
    const bool settingsChanged = m_settings->Change([&](const core::IniDocument &now) {
        QList<core::IniEntry> entries;
        // Emptied keys read as none: the book opens as a new one.
        for (const char16_t *section : {keys::ReadingRecord, keys::ReadingPlace, keys::KeptPlace, keys::Reflow,
                                        keys::Script, keys::HideRepeated}) {
            if (now.Value(Gbk(section), key))
                entries.append({Gbk(section), key, {}});
        }
        for (const char16_t *section : {keys::ReadingRecord, keys::KeptPlace}) {
            if (!path.isEmpty() && now.Value(Gbk(section), Gbk(keys::LastBook)) == path)
                entries.append({Gbk(section), Gbk(keys::LastBook), {}});
        }
        QList<QByteArray> recent;
        for (int k = 1; k <= ReadingRecord::RecentBookLimit; ++k) {
            const QByteArray entry = now.Value(Gbk(keys::RecentBooks), QByteArray::number(k)).value_or(QByteArray());
            if (!entry.isEmpty() && entry != path)
                recent.append(entry);
        }
        for (int k = 1; k <= ReadingRecord::RecentBookLimit; ++k) {
            if (now.Value(Gbk(keys::RecentBooks), QByteArray::number(k)))
                entries.append({Gbk(keys::RecentBooks), QByteArray::number(k), recent.value(k - 1)});
        }
        return entries;
    });
    const bool storeChanged = !m_store || !book.storeId || m_store->RemoveBook(*book.storeId);
    return settingsChanged && storeChanged;
}

} // namespace reader
