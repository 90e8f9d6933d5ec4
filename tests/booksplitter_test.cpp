#include "core/booksplitter.h"
#include "core/booktext.h"
#include "core/headingrules.h"
#include "core/fingerprint.h"
#include "core/inifile.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

using namespace testsupport;

namespace {

struct Chapter
{
    QByteArray title;
    QString file;
    QByteArray text;
};

// The start of the index as a finished split writes it: the count and the titles, in the
// order and form an older reader of the index expects.
QByteArray IndexStart(const QList<QByteArray> &storedTitles)
{
    QByteArray index = "[Data]\r\n" + G("章节数=") + QByteArray::number(storedTitles.size()) + "\r\n";
    for (qsizetype k = 0; k < storedTitles.size(); ++k)
        index += G("章节_") + QByteArray::number(k + 1) + '=' + storedTitles[k] + "\r\n";
    return index;
}

quint64 Inode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

QStringList FilesIn(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next().mid(dir.size()));
    files.sort();
    return files;
}

// What a split leaves in the book's folder, as one line per file: its name and the SHA-256 of
// its bytes. The index enters without the lines that name the fingerprint, the sizes' hash
// and the file's state on disk, which change with the hash function and with every copy of
// the book; everything a reader sees (titles, file names, chapter text) stays in. The record
// of the sizes written (".sizes") stays out with the sizes' hash it repeats.
QByteArray CacheListing(const QString &bookDir)
{
    static const QList<QByteArray> volatileKeys = {G("指纹="), G("章节大小="), G("文件状态=")};
    QByteArray listing;
    QStringList names = QDir(bookDir).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    names.removeAll(u".sizes"_qs);
    for (const QString &name : names) {
        QByteArray bytes = ReadFile(bookDir + name);
        if (name.endsWith(u"_Data.ini"_qs)) {
            QByteArray kept;
            for (const QByteArray &line : bytes.split('\n')) {
                if (!std::any_of(volatileKeys.cbegin(), volatileKeys.cend(), [&line](const QByteArray &key) { return line.startsWith(key); }))
                    kept += line + '\n';
            }
            bytes = kept;
        }
        listing += name.toUtf8() + '\t' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + '\n';
    }
    return listing;
}

// The chapters of a book as the split made them when it held the whole text at once: the
// text decoded in one piece and its headings found in one call. The streamed split must give
// the same, however its blocks cut the bytes.
struct WholeSplit
{
    QList<QByteArray> titles;
    QList<QByteArray> chapters;
    QByteArray frontMatter;  // empty: no file for it
};

WholeSplit SplitWhole(const QByteArray &file)
{
    const QByteArray text = core::DecodeBookText(file).text;
    const QList<core::Heading> headings = core::FindBookHeadings(text);
    WholeSplit split;
    const qsizetype frontEnd = headings.isEmpty() ? text.size() : headings.front().start;
    if (!core::IsBlankText(QByteArrayView(text).first(frontEnd)))
        split.frontMatter = text.first(frontEnd);
    for (qsizetype k = 0; k < headings.size(); ++k) {
        const qsizetype end = k + 1 < headings.size() ? headings[k + 1].start : text.size();
        QByteArray title = text.sliced(headings[k].start, headings[k].titleEnd - headings[k].start);
        split.titles.append(title.left(title.indexOf('\r') < 0 ? title.size() : title.indexOf('\r')));
        split.chapters.append(text.sliced(headings[k].start, end - headings[k].start));
    }
    return split;
}

QByteArray Utf16(const QString &text, bool littleEndian)
{
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += littleEndian ? QByteArray{&low, 1} + QByteArray{&high, 1} : QByteArray{&high, 1} + QByteArray{&low, 1};
    }
    return bytes;
}

} // namespace

class BookSplitterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void splitBook_writesChaptersAndIndex_data();
    void splitBook_writesChaptersAndIndex();
    void splitBook_noChapters_data();
    void splitBook_noChapters();
    void splitBook_frontMatterTakesANameNoChapterHas_data();
    void splitBook_frontMatterTakesANameNoChapterHas();
    void splitBook_unchangedBookWritesNothing();
    void splitBook_damagedCacheIsRebuilt_data();
    void splitBook_damagedCacheIsRebuilt();
    void splitBook_changedOrOtherBookSplitsAgain();
    void splitBook_stoppedSplitLeavesCountZero();
    void splitBook_failedChapterWriteIsNotClaimed();
    void splitBook_oddTextsStayWhole();
    void splitBook_realBooksKeepTheirCacheFiles_data();
    void splitBook_realBooksKeepTheirCacheFiles();
    void splitBook_blockEdgesChangeNothing_data();
    void splitBook_blockEdgesChangeNothing();
    void splitBook_bookGrownWhileWrittenIsCaught();
    void splitBook_bookChangedWhileReadIsReadAgain();
    void splitBook_frontMatterGivesWayToChapterOfItsName();
    void splitBook_removesOnlyItsOwnStaleFiles();
    void splitBook_chosenEncodingIsKeptUntilDropped();
    void splitBook_editedBookLeavesUnchangedChaptersInPlace();

private:
    QString Book(const QByteArray &bytes, const QString &name = u"书.txt"_qs);

    std::unique_ptr<DataFolder> m_data;
};

void BookSplitterTest::init()
{
    m_data = std::make_unique<DataFolder>();
}

QString BookSplitterTest::Book(const QByteArray &bytes, const QString &name)
{
    return m_data->Book(u"books/"_qs + name, bytes);
}

void BookSplitterTest::splitBook_writesChaptersAndIndex_data()
{
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QList<Chapter>>("chapters");
    QTest::addColumn<QList<QByteArray>>("storedTitles");
    QTest::addColumn<QByteArray>("frontMatter");

    const QByteArray crlf = G("序言\r\n第一章 开始了\r\n正文一\r\n　　第一章 开始\r\n正文二\r\n"
                              "第二章 同名\r\n甲\r\n第二章 同名\r\n乙\r\n第三章 a/../b\r\n丙\r\n"
                              "第四章 问?号 \r\n丁\r\n第二章 同名\r\n戊\r\n末尾第六章 尾");
    const QList<Chapter> crlfChapters = {
        {G("第一章 开始了"), S("第一章 开始了.txt"), G("第一章 开始了\r\n正文一\r\n　　")},
        {G("第一章 开始"), S("第一章 开始.txt"), G("第一章 开始\r\n正文二\r\n")},
        {G("第二章 同名"), S("第二章 同名.txt"), G("第二章 同名\r\n甲\r\n")},
        {G("第二章 同名"), S("第二章 同名 (4).txt"), G("第二章 同名\r\n乙\r\n")},
        {G("第三章 a/../b"), S("第三章 a／..／b.txt"), G("第三章 a/../b\r\n丙\r\n")},
        {G("第四章 问?号 "), S("第四章 问?号 .txt"), G("第四章 问?号 \r\n丁\r\n")},
        {G("第二章 同名"), S("第二章 同名 (7).txt"), G("第二章 同名\r\n戊\r\n末尾")},
        {G("第六章 尾"), S("第六章 尾.txt"), G("第六章 尾")},
    };
    QList<QByteArray> crlfStored;
    for (const Chapter &chapter : crlfChapters)
        crlfStored.append(chapter.title);
    crlfStored[5] = '"' + crlfStored[5] + '"';
    QTest::newRow("CR LF, indent, prefix, repeats, path and blank titles, heading on the last line")
        << crlf << crlfChapters << crlfStored << G("序言\r\n");

    const QByteArray lf = G("第一章 甲\n一\n第二章 乙\n二 第三名");
    const QList<Chapter> lfChapters = {
        {G("第一章 甲"), S("第一章 甲.txt"), G("第一章 甲\n一\n")},
        {G("第二章 乙"), S("第二章 乙.txt"), G("第二章 乙\n二 第三名")},
    };
    QTest::newRow("LF, last line without a break holds a 第")
        << lf << lfChapters << QList<QByteArray>{G("第一章 甲"), G("第二章 乙")} << QByteArray();

    // On the fourth line the bytes of 第 and 章 stand inside other characters.
    const QByteArray misaligned = "a\xB5\xB5\xDA" + G("章 \n");
    const QByteArray tricky = G("第一章\n第二章　全角\n") + "\xB5\xDA" + G("章 x\n") + misaligned + G("第七章 x\r\r\n");
    QTest::newRow("no space after 章, byte pairs across characters, two CRs")
        << tricky
        << QList<Chapter>{{G("第章 x"), S("第章 x.txt"), G("第章 x\n") + misaligned},
                          {G("第七章 x"), S("第七章 x.txt"), G("第七章 x\r\r\n")}}
        << QList<QByteArray>{G("第章 x"), G("第七章 x")} << G("第一章\n第二章　全角\n");
}

void BookSplitterTest::splitBook_writesChaptersAndIndex()
{
    QFETCH(QByteArray, book);
    QFETCH(QList<Chapter>, chapters);
    QFETCH(QList<QByteArray>, storedTitles);
    QFETCH(QByteArray, frontMatter);

    QList<QByteArray> titles{"stale"};
    QList<std::pair<int, int>> progress;
    const core::SplitResult result = SplitInto(Book(book), m_data->Root(), titles, [&](int done, int total) {
        progress.append({done, total});
        return true;
    });
    QCOMPARE(result.chapterCount, chapters.size());
    QCOMPARE(result.bookName, G("书"));
    QCOMPARE(result.bookDir, m_data->Root() + S("书/"));
    QVERIFY(result.outcome != core::SplitOutcome::Stopped);
    QVERIFY(result.CacheComplete());
    // Asked before every chapter and once at the end; a first split, written as the book is
    // read, knows no total until then.
    QCOMPARE(progress.size(), chapters.size() + 1);
    for (qsizetype k = 0; k < progress.size(); ++k) {
        QCOMPARE(progress[k].first, int(k));
        QVERIFY(progress[k].second == 0 || progress[k].second == chapters.size());
    }
    QCOMPARE(progress.back().second, int(chapters.size()));

    QStringList expectedFiles{S("/书_Data.ini")};
    for (qsizetype k = 0; k < chapters.size(); ++k) {
        QCOMPARE(titles[k], chapters[k].title);
        QCOMPARE(result.chapterFiles[k], chapters[k].file);
        QCOMPARE(ReadFile(result.bookDir + chapters[k].file), chapters[k].text);
        expectedFiles.append(u'/' + chapters[k].file);
    }
    QCOMPARE(titles.size(), chapters.size());
    if (!frontMatter.isEmpty()) {
        QCOMPARE(result.frontMatterFile, S("卷首.txt"));
        QCOMPARE(ReadFile(result.bookDir + result.frontMatterFile), frontMatter);
        expectedFiles.append(S("/卷首.txt"));
    } else {
        QVERIFY(result.frontMatterFile.isEmpty());
    }
    // The sizes written, which let the next open skip a look at every file.
    expectedFiles.append(S("/.sizes"));
    expectedFiles.sort();
    QCOMPARE(FilesIn(m_data->Root() + S("书")), expectedFiles);

    const QByteArray index = ReadFile(result.bookDir + S("书_Data.ini"));
    QVERIFY2(index.startsWith(IndexStart(storedTitles)), index.constData());
    QVERIFY(index.endsWith(G("指纹=") + core::BookFingerprint(book) + "\r\n"));
    QCOMPARE(index.contains(G("卷首=卷首.txt\r\n")), !frontMatter.isEmpty());

    // Read back from the index.
    QList<QByteArray> again;
    const core::SplitResult second = SplitInto(Book(book), m_data->Root(), again);
    QCOMPARE(again, titles);
    QCOMPARE(second.chapterFiles, result.chapterFiles);
    QCOMPARE(second.frontMatterFile, result.frontMatterFile);
}

void BookSplitterTest::splitBook_noChapters_data()
{
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QByteArray>("frontMatter");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("blanks only") << G("\r\n　　 \t\n") << QByteArray();
    QTest::newRow("no heading") << G("第一次见面\r\n次第\r\n第三章在句中\r\n") << G("第一次见面\r\n次第\r\n第三章在句中\r\n");
    QTest::newRow("zero byte before the heading") << QByteArray("x\0", 2) + G("第一章 甲\n") << QByteArray("x");
}

void BookSplitterTest::splitBook_noChapters()
{
    QFETCH(QByteArray, book);
    QFETCH(QByteArray, frontMatter);
    QList<QByteArray> titles;
    const core::SplitResult result = SplitInto(Book(book), m_data->Root(), titles);
    QCOMPARE(result.chapterCount, 0);
    QVERIFY(titles.isEmpty());
    // A book without headings is one page of front matter; one of blanks alone writes nothing.
    if (frontMatter.isEmpty()) {
        QCOMPARE(FilesIn(result.bookDir), QStringList());
    } else {
        QCOMPARE(FilesIn(m_data->Root() + S("书")), (QStringList{S("/.sizes"), S("/书_Data.ini"), S("/卷首.txt")}));
        QCOMPARE(ReadFile(result.bookDir + result.frontMatterFile), frontMatter);
    }

    // A missing book and a directory are no book: nothing is made for them.
    for (const QString &path : {m_data->Path(u"missing.txt"_qs), m_data->Path(u"books"_qs)}) {
        const core::SplitResult none = SplitInto(path, m_data->Root(), titles);
        QCOMPARE(none.outcome, core::SplitOutcome::Unreadable);
        QCOMPARE(none.chapterCount, 0);
        QVERIFY(!QFileInfo::exists(none.bookDir));
    }
}

void BookSplitterTest::splitBook_frontMatterTakesANameNoChapterHas_data()
{
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QString>("frontMatterFile");
    // Split by the rule "^卷首", every line that starts with 卷首 is a chapter, whose file is
    // its title's: the front matter ("前言") takes "卷首", then "_" after it until the name is
    // free. A chapter whose name holds more than "_"s after 卷首 takes nothing from it.
    QTest::newRow("none taken") << G("前言\n卷首语\n一\n") << S("卷首.txt");
    QTest::newRow("卷首 taken") << G("前言\n卷首\n一\n") << S("卷首_.txt");
    QTest::newRow("卷首 and 卷首_ taken") << G("前言\n卷首_\n一\n卷首\n二\n") << S("卷首__.txt");
    QTest::newRow("卷首_ alone taken") << G("前言\n卷首_\n一\n卷首__\n二\n") << S("卷首.txt");
}

void BookSplitterTest::splitBook_frontMatterTakesANameNoChapterHas()
{
    QFETCH(QByteArray, book);
    QFETCH(QString, frontMatterFile);
    const core::SplitResult result = core::SplitBook(Book(book), m_data->Root(), {.rule = u"^卷首"_qs});
    QCOMPARE(result.outcome, core::SplitOutcome::Done);
    QCOMPARE(result.frontMatterFile, frontMatterFile);
    QVERIFY(!result.chapterFiles.ToList().contains(frontMatterFile));
    QCOMPARE(ReadFile(result.bookDir + frontMatterFile), G("前言\n"));
    for (qsizetype k = 0; k < result.chapterCount; ++k)
        QVERIFY(ReadFile(result.bookDir + result.chapterFiles[k]).startsWith(result.titles[k]));
}

void BookSplitterTest::splitBook_unchangedBookWritesNothing()
{
    const QString book = Book(G("前言\n第一章 甲\n一\n第二章 乙\n二\n"));
    QList<QByteArray> titles;
    const core::SplitResult first = SplitInto(book, m_data->Root(), titles);
    const QString indexFile = first.bookDir + S("书_Data.ini");
    const QByteArray index = ReadFile(indexFile);
    const quint64 indexInode = Inode(indexFile);
    const core::SplitResult second = SplitInto(book, m_data->Root(), titles);
    QCOMPARE(second.chapterCount, 2);
    QCOMPARE(titles, (QList<QByteArray>{G("第一章 甲"), G("第二章 乙")}));
    QCOMPARE(second.frontMatterFile, first.frontMatterFile);
    // Replacing the index would give it a new inode.
    QCOMPARE(Inode(indexFile), indexInode);
    QCOMPARE(ReadFile(indexFile), index);

    // The same bytes under a new inode (a copy put in place) are read back, not split.
    const QString copy = book + u".new"_qs;
    QVERIFY(QFile::copy(book, copy));
    QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(book).constData()) == 0);
    const quint64 chapterInode = Inode(first.bookDir + first.chapterFiles[0]);
    SplitInto(book, m_data->Root(), titles);
    QCOMPARE(Inode(first.bookDir + first.chapterFiles[0]), chapterInode);
    QCOMPARE(titles.size(), 2);
}

void BookSplitterTest::splitBook_damagedCacheIsRebuilt_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("chapter deleted") << S("delete");
    QTest::newRow("chapter emptied") << S("empty");
    QTest::newRow("chapter replaced by a link") << S("link");
    QTest::newRow("front matter deleted") << S("front");
    QTest::newRow("count lowered") << S("lower");
    QTest::newRow("count not a number") << S("nan");
}

void BookSplitterTest::splitBook_damagedCacheIsRebuilt()
{
    QFETCH(QString, damage);
    const QByteArray text = G("前言\n第一章 甲\n一\n第二章 乙\n二\n第三章 丙\n三\n");
    const QString book = Book(text);
    QList<QByteArray> titles;
    const core::SplitResult first = SplitInto(book, m_data->Root(), titles);
    const QString chapter = first.bookDir + first.chapterFiles[1];
    const QString indexFile = first.bookDir + S("书_Data.ini");
    const QString outside = m_data->Path(u"secret"_qs);
    WriteFile(outside, "secret");
    if (damage == u"delete"_qs) {
        QVERIFY(QFile::remove(chapter));
    } else if (damage == u"empty"_qs) {
        WriteFile(chapter, {});
    } else if (damage == u"link"_qs) {
        QVERIFY(QFile::remove(chapter));
        QVERIFY(QFile::link(outside, chapter));
    } else if (damage == u"front"_qs) {
        QVERIFY(QFile::remove(first.bookDir + first.frontMatterFile));
    } else {
        QByteArray index = ReadFile(indexFile);
        index.replace(G("章节数=3"), damage == u"lower"_qs ? G("章节数=2") : G("章节数=三"));
        WriteFile(indexFile, index);
    }
    const core::SplitResult second = SplitInto(book, m_data->Root(), titles);
    QCOMPARE(second.chapterCount, 3);
    QCOMPARE(titles.size(), 3);
    QVERIFY(!QFileInfo(chapter).isSymLink());
    QCOMPARE(ReadFile(chapter), G("第二章 乙\n二\n"));
    QCOMPARE(ReadFile(first.bookDir + first.frontMatterFile), G("前言\n"));
    QCOMPARE(ReadFile(outside), QByteArray("secret"));
    QVERIFY(ReadFile(indexFile).startsWith("[Data]\r\n" + G("章节数=3\r\n")));
}

void BookSplitterTest::splitBook_changedOrOtherBookSplitsAgain()
{
    QList<QByteArray> titles;
    const core::SplitResult first = SplitInto(Book(G("第一章 甲\n一\n")), m_data->Root(), titles);
    // Same name, same count, other text: another folder's book of the same name.
    QDir().mkpath(m_data->Path(u"other"_qs));
    const QString other = m_data->Path(u"other/书.txt"_qs);
    WriteFile(other, G("第一章 丙\n三\n"));
    SplitInto(other, m_data->Root(), titles);
    QCOMPARE(titles, QList<QByteArray>{G("第一章 丙")});
    QCOMPARE(ReadFile(first.bookDir + S("第一章 丙.txt")), G("第一章 丙\n三\n"));

    // An index of the older format, without a fingerprint but with the same count.
    const QString indexFile = first.bookDir + S("书_Data.ini");
    WriteFile(indexFile, "[Data]\r\n" + G("章节数=1\r\n章节_1=第一章 旧\r\n"));
    SplitInto(other, m_data->Root(), titles);
    QCOMPARE(titles, QList<QByteArray>{G("第一章 丙")});
    QVERIFY(ReadFile(indexFile).contains(G("指纹=")));
}

void BookSplitterTest::splitBook_stoppedSplitLeavesCountZero()
{
    const QString book = Book(G("第一章 甲\n一\n第二章 乙\n二\n第三章 丙\n三\n"));
    QList<QByteArray> titles;
    const core::SplitResult stopped = SplitInto(book, m_data->Root(), titles, [](int done, int) { return done < 1; });
    QCOMPARE(stopped.outcome, core::SplitOutcome::Stopped);
    const QString indexFile = stopped.bookDir + S("书_Data.ini");
    QCOMPARE(core::ReadIniText(indexFile, "Data", G("章节数")), QByteArray("0"));
    QCOMPARE(core::ReadIniText(indexFile, "Data", G("章节_1")), G("第一章 甲"));
    QVERIFY(QFileInfo::exists(stopped.bookDir + S("第一章 甲.txt")));
    QVERIFY(!QFileInfo::exists(stopped.bookDir + S("第二章 乙.txt")));

    const core::SplitResult next = SplitInto(book, m_data->Root(), titles);
    QVERIFY(next.outcome != core::SplitOutcome::Stopped);
    QCOMPARE(ReadFile(next.bookDir + S("第三章 丙.txt")), G("第三章 丙\n三\n"));
    QCOMPARE(core::ReadIniText(indexFile, "Data", G("章节数")), QByteArray("3"));

    // Stopped at its first block, before any chapter was begun, a first split leaves nothing.
    const QString other = m_data->Path(S("另.txt"));
    WriteFile(other, G("第一章 甲\n一\n"));
    const core::SplitResult early = core::SplitBook(other, m_data->Root(), {.reading = [](qint64, qint64) { return false; }});
    QCOMPARE(early.outcome, core::SplitOutcome::Stopped);
    QCOMPARE(FilesIn(early.bookDir), QStringList());
}

void BookSplitterTest::splitBook_frontMatterGivesWayToChapterOfItsName()
{
    // A rule that takes "卷首" as a heading names that chapter's file "卷首.txt"; the front
    // matter before it, longer than a block, went to a file of its own as the book was read,
    // and takes "卷首_.txt" all the same.
    const QByteArray front = G("书名\n很长的简介，比一块还长得多。\n");
    const QString path = Book(front + G("卷首\n开篇\n第一章 甲\n一\n"));
    const core::SplitResult result = core::SplitBook(path, m_data->Root(), {.rule = u"^(卷首|第)"_qs, .blockBytes = 16});
    QCOMPARE(result.outcome, core::SplitOutcome::Done);
    QCOMPARE(result.titles, (QList<QByteArray>{G("卷首"), G("第一章 甲")}));
    QCOMPARE(result.frontMatterFile, S("卷首_.txt"));
    QCOMPARE(ReadFile(result.bookDir + S("卷首_.txt")), front);
    QCOMPARE(ReadFile(result.bookDir + S("卷首.txt")), G("卷首\n开篇\n"));
    QCOMPARE(FilesIn(result.bookDir),
             (QStringList{S(".sizes"), S("书_Data.ini"), S("卷首.txt"), S("卷首_.txt"), S("第一章 甲.txt")}));
}

void BookSplitterTest::splitBook_failedChapterWriteIsNotClaimed()
{
    const QString book = Book(G("第一章 甲\n一\n第二章 乙\n二\n"));
    const QString bookDir = m_data->Root() + S("书/");
    // A folder standing where a chapter file must go cannot be replaced by the file.
    QDir().mkpath(bookDir + S("第二章 乙.txt"));
    QList<QByteArray> titles;
    const core::SplitResult failed = SplitInto(book, m_data->Root(), titles);
    QVERIFY(!failed.CacheComplete());
    QCOMPARE(failed.chapterCount, 2);
    QCOMPARE(core::ReadIniText(bookDir + S("书_Data.ini"), "Data", G("章节数")), QByteArray("0"));

    QVERIFY(QDir(bookDir + S("第二章 乙.txt")).removeRecursively());
    const core::SplitResult next = SplitInto(book, m_data->Root(), titles);
    QVERIFY(next.CacheComplete());
    QCOMPARE(ReadFile(bookDir + S("第二章 乙.txt")), G("第二章 乙\n二\n"));
}

void BookSplitterTest::splitBook_oddTextsStayWhole()
{
    // A 1 MB line without a break that holds thousands of 第 and one heading, between
    // invalid bytes; the chapters together are the text from the first heading on.
    QByteArray line = QByteArray(20, '\xFF');
    for (int i = 0; i < 50000; ++i)
        line += G("第x");
    line += G("章 尾") + "\x81";
    const QByteArray book = G("第一章 甲\r\n") + line + "\n" + QByteArray(1 << 20, 'y');
    QList<QByteArray> titles;
    const core::SplitResult result = SplitInto(Book(book), m_data->Root(), titles);
    QCOMPARE(result.chapterCount, 2);
    // A title is cut to a sensible length at a character boundary.
    QCOMPARE(titles[1], line.mid(20, core::MaxTitleBytes));
    QByteArray joined;
    for (const QString &file : result.chapterFiles)
        joined += ReadFile(result.bookDir + file);
    QCOMPARE(joined, book);
}

void BookSplitterTest::splitBook_realBooksKeepTheirCacheFiles_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<QStringList>("makeArguments");
    QTest::addColumn<int>("chapters");
    QTest::addColumn<QByteArray>("digest");
    // The SHA-256 of CacheListing as the whole-book split of before the streamed reader gave
    // it: a split that cuts, converts, names or titles one chapter otherwise changes it.
    // The four real books cover GBK, GB18030 pairs, UTF-8 with CR LF and twice-written
    // headings; the bench book (made by "moyexuan-bench make BOOK 5") is 5 MB, more than one
    // block of the reader. The book of one-line chapters (make BOOK 1 --chapter-kb 0) has an
    // index of 300 KB and 210 KB of titles, which are made and written some at a time; its
    // digest is that of the split before they were.
    const QString books = QStringLiteral(MOYEXUAN_BOOKS_DIR "/");
    QTest::newRow("aq-zhengzhuan") << books + u"aq-zhengzhuan.utf8-crlf.txt"_qs << QStringList() << 9 << QByteArray("ee11ee3d3d197a11b02e617c7f572167aae1ce83b333c0d3f43d2aa778ea69ac");
    QTest::newRow("hongloumeng") << books + u"hongloumeng.gb18030-lf.txt"_qs << QStringList() << 120 << QByteArray("b1c43715612fb4a9f62b5e50c449083b2c486f52fb8235887ab4e667aae4be53");
    QTest::newRow("sanguo") << books + u"sanguo.gbk-lf.txt"_qs << QStringList() << 121 << QByteArray("53498ec5dc0916131efeb9f59c2d4a04eed700668f5de426e9d900a6a7645e6c");
    // 水浒传 changed on purpose: its 第二十三回 is written twice with one word changed (风情,
    // FengQing), which is now one chapter, as its other pairs are: 120 chapters, not 121.
    QTest::newRow("shuihu") << books + u"shuihu.utf8-crlf.txt"_qs << QStringList() << 120 << QByteArray("339e4580e1bcd12ca3a12af32a4b71710b2a40b8e607d49ae6d811fcd826c971");
    QTest::newRow("bench book of 5 MB") << QString() << QStringList{u"5"_qs} << 296 << QByteArray("7415baf9433737c0958c81ee315e85a9bf02966a5dff463a007bf18cf98f0c2d");
    QTest::newRow("bench book of one-line chapters") << QString() << QStringList{u"1"_qs, u"--chapter-kb"_qs, u"0"_qs} << 7428
                                                     << QByteArray("9314967d9e4853448c63bc5c472557afcdab95bf96d350045591446a8477dc5b");
}

void BookSplitterTest::splitBook_realBooksKeepTheirCacheFiles()
{
    QFETCH(QString, book);
    QFETCH(QStringList, makeArguments);
    QFETCH(int, chapters);
    QFETCH(QByteArray, digest);
    if (book.isEmpty()) {
        book = m_data->Path(u"bench.txt"_qs);
        QProcess make;
        make.start(QStringLiteral(MOYEXUAN_BENCH), QStringList{u"make"_qs, book} + makeArguments);
        QVERIFY(make.waitForFinished(60000));
        QCOMPARE(make.exitCode(), 0);
    }
    SKIP_WITHOUT_REAL_BOOK(book);
    QList<QByteArray> titles;
    const core::SplitResult result = SplitInto(book, m_data->Root(), titles);
    QCOMPARE(result.chapterCount, chapters);
    QVERIFY(result.CacheComplete());
    const QByteArray listing = CacheListing(result.bookDir);
    const QByteArray got = QCryptographicHash::hash(listing, QCryptographicHash::Sha256).toHex();
    if (got != digest)
        std::fprintf(stderr, "%s%s\n", listing.constData(), got.constData());
    QCOMPARE(got, digest);
}

void BookSplitterTest::splitBook_blockEdgesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("book");
    // Each book is split with blocks of 4, 5, 7 and 13 bytes: between them every byte of these
    // small books is the first of a block once, so a heading line, a CR LF pair, a GBK
    // character, a UTF-8 or UTF-16 character (a surrogate pair too) and a twice-written
    // heading each stand cut by a block edge somewhere, and every chapter and front matter is
    // longer than a block.
    const QString text = S("书名　某某著\r\n简介：很长的简介，比一块还长。\r\n第一章 开端\r\n正文，甲乙丙。\r\n"
                           "第二章 中段𠀀\r\n正文𠀀丁戊。\r\n第三章 结尾\r\n最后一行没有行尾");
    QTest::newRow("GBK, CR LF, front matter, no line end at the end") << core::ToGbk(text);
    QTest::newRow("GBK, LF, blank front matter") << G("　　\n\n第1章 甲\n一\n第2章 乙\n二\n");
    QTest::newRow("GBK, no headings: all front matter") << G("只有正文，没有章节标题。\n第二行\n第三行");
    QTest::newRow("GBK, headings written twice (merged by the fallback rules)")
        << G("序\n第一回　甲\n　第一回 甲\n\n文一\n第二回　乙\n第二回　乙\n文二\n第三回　丙\n文三\n");
    // The pattern finds the first heading as the book is read; only its end shows that the
    // fallback rules find three more and split the book: the file written at the first is
    // written again, shorter.
    QTest::newRow("GBK, pattern headings outnumbered by the fallback rules'")
        << G("书名\n第1章 甲\n一\n第二回 乙\n二\n第三回 丙\n三\n第四回 丁\n四\n");
    // Lines ended by CR alone are cut where their CR is, as lines ended by LF are at their LF;
    // a CR that ends a block may be the first half of a CR LF, which the mixed book puts
    // across a block edge with blocks of every size here, next to a lone CR and a lone LF.
    QTest::newRow("GBK, CR only") << core::ToGbk(text).replace("\r\n", "\r");
    QTest::newRow("GBK, CR, CR LF and LF mixed")
        << G("书名\r\r\n简介\n第一章 开端\r正文，甲。\r\n第二章 中段\n\r正文乙。\r\r第三章 结尾\r\n末行\r");
    QTest::newRow("UTF-8, CR only") << text.toUtf8().replace("\r\n", "\r");
    QTest::newRow("UTF-8 with mark") << "\xEF\xBB\xBF" + text.toUtf8();
    QTest::newRow("UTF-8 without mark") << text.toUtf8();
    // A sequence broken by a line end, or by the next character's first byte: cut by a
    // block's edge, the decoder lost the line end or spoiled the character. (One in a book:
    // with more, so small a book is no longer taken for UTF-8.)
    QTest::newRow("UTF-8, a sequence broken by a line end")
        << text.toUtf8().replace(S("开端\r\n").toUtf8(), QByteArray("\xE5\xBC\x80\xE7\xAB\xAF\xE4\r\n"));
    QTest::newRow("UTF-8, a sequence broken by a character")
        << text.toUtf8().replace(S("甲乙").toUtf8(), QByteArray("\xE7\x94\xB2\xE4\xB8\xE4\xB9\x99"));
    QTest::newRow("UTF-16 LE with mark") << Utf16(text, true);
    QTest::newRow("UTF-16 BE with mark") << Utf16(text, false);
}

void BookSplitterTest::splitBook_blockEdgesChangeNothing()
{
    QFETCH(QByteArray, book);
    const WholeSplit expected = SplitWhole(book);
    const QString path = Book(book);
    for (const qsizetype block : {4, 5, 7, 13}) {
        const DataFolder data;
        const core::SplitResult result = core::SplitBook(path, data.Root(), {.blockBytes = block});
        QCOMPARE(result.outcome, core::SplitOutcome::Done);
        QCOMPARE(result.titles, expected.titles);
        for (qsizetype k = 0; k < expected.chapters.size(); ++k)
            QCOMPARE(ReadFile(result.bookDir + result.chapterFiles[k]), expected.chapters[k]);
        QCOMPARE(result.frontMatterFile.isEmpty(), expected.frontMatter.isEmpty());
        if (!expected.frontMatter.isEmpty())
            QCOMPARE(ReadFile(result.bookDir + result.frontMatterFile), expected.frontMatter);
        QStringList files = result.chapterFiles.ToList() << S(".sizes") << S("书_Data.ini");
        if (!result.frontMatterFile.isEmpty())
            files.append(result.frontMatterFile);
        files.sort();
        QCOMPARE(FilesIn(result.bookDir), files);
        // Opened again, the index is read in blocks as small: a line, its CR LF and a key
        // looked ahead for stand cut by block edges, and the cache is taken as it stands.
        const core::SplitResult again = core::SplitBook(path, data.Root(), {.blockBytes = block, .check = core::CacheCheck::Recorded});
        QCOMPARE(again.outcome, core::SplitOutcome::Done);
        QCOMPARE(again.titles, expected.titles);
        QCOMPARE(again.fingerprint, result.fingerprint);
        QCOMPARE(again.chapterFiles, result.chapterFiles);
        QCOMPARE(again.frontMatterFile, result.frontMatterFile);
        QCOMPARE(again.chapterSizes, result.chapterSizes);
    }
}

void BookSplitterTest::splitBook_bookGrownWhileWrittenIsCaught()
{
    // Read in blocks of 64 bytes, the book is still being read when its first chapter is
    // written; the chapter appended then was never seen by the first reading.
    const QByteArray text = MadeBook({.chapters = 6, .linesPerChapter = 4});
    const QString path = Book(text);
    const core::SplitResult grown = core::SplitBook(path, m_data->Root(), {.progress = [&](int done, int) {
                                                                                if (done == 1)
                                                                                    WriteFile(path, text + G("第7章 新\r\n"));
                                                                                return true;
                                                                            },
                                                                            .blockBytes = 64});
    QCOMPARE(grown.outcome, core::SplitOutcome::Changed);
    QVERIFY(ReadFile(grown.bookDir + S("书_Data.ini")).contains(G("章节数=0\r\n")));
    const core::SplitResult again = core::SplitBook(path, m_data->Root(), {.blockBytes = 64});
    QCOMPARE(again.outcome, core::SplitOutcome::Done);
    QCOMPARE(again.chapterCount, 7);
}

void BookSplitterTest::splitBook_bookChangedWhileReadIsReadAgain()
{
    // A first split writes its files as it reads; a book rewritten meanwhile is read again from
    // its start and the cache holds what the book holds now, with no file of the reading cut
    // off. One that is rewritten through every reading is left alone: nothing is written.
    const QByteArray before = MadeBook({.chapters = 6, .linesPerChapter = 4});
    const QByteArray after = MadeBook({.chapters = 3, .linesPerChapter = 4, .front = G("新书\n")});
    const QString path = Book(before);
    int blocks = 0;
    const core::SplitResult once = core::SplitBook(path, m_data->Root(), {.reading = [&](qint64, qint64) {
                                                                               if (++blocks == 3)
                                                                                   WriteFile(path, after);
                                                                               return true;
                                                                           },
                                                                           .blockBytes = 64});
    QCOMPARE(once.outcome, core::SplitOutcome::Done);
    QCOMPARE(once.chapterCount, 3);
    QStringList expected{S(".sizes"), S("书_Data.ini"), S("卷首.txt")};
    for (const QString &file : once.chapterFiles)
        expected.append(file);
    expected.sort();
    QCOMPARE(FilesIn(once.bookDir), expected);
    QCOMPARE(ReadFile(once.bookDir + S("卷首.txt")), G("新书\n"));

    const QString other = m_data->Path(S("变.txt"));
    WriteFile(other, before);
    bool odd = false;
    const core::SplitResult never = core::SplitBook(other, m_data->Root(), {.reading = [&](qint64, qint64) {
                                                                                odd = !odd;
                                                                                WriteFile(other, odd ? after : before);
                                                                                return true;
                                                                            },
                                                                            .blockBytes = 64});
    QCOMPARE(never.outcome, core::SplitOutcome::Changed);
    QCOMPARE(FilesIn(never.bookDir), QStringList());
}

void BookSplitterTest::splitBook_removesOnlyItsOwnStaleFiles()
{
    // Split by a rule that makes a chapter of every line, then by the default rules again: the
    // one-line chapters, a repeated title's " (k)" file and the front matter file of the first
    // split are the cache's own and go. The reader's notes stay, and so does a file named like
    // a chapter whose first line is not that title.
    const QByteArray text = G("书名\n第1章 甲\n一\n一\n第2章 乙\n二\n");
    const QString path = Book(text);
    const core::SplitResult lines = core::SplitBook(path, m_data->Root(), {.rule = u"^"_qs});
    QCOMPARE(lines.chapterCount, 6);
    QVERIFY(QFile::exists(lines.bookDir + S("一 (4).txt")));
    WriteFile(lines.bookDir + S("笔记.txt"), G("我的笔记\n"));
    WriteFile(lines.bookDir + S("第9章 丙.txt"), G("不是标题\n"));
    WriteFile(lines.bookDir + S("卷首.txt"), G("旧的卷首\n"));
    const core::SplitResult chapters = core::SplitBook(path, m_data->Root(), {.rule = QString()});
    QCOMPARE(chapters.chapterCount, 2);
    QStringList expected = {S(".sizes"), S("书_Data.ini"), S("卷首.txt"), S("第1章 甲.txt"), S("第2章 乙.txt"), S("笔记.txt"), S("第9章 丙.txt")};
    expected.sort();
    QCOMPARE(FilesIn(chapters.bookDir), expected);
    QCOMPARE(ReadFile(chapters.bookDir + S("卷首.txt")), G("书名\n"));
}


void BookSplitterTest::splitBook_chosenEncodingIsKeptUntilDropped()
{
    // A UTF-8 book read as GBK, as a reader may choose by mistake: its 第 is no GBK 第, so it
    // has no headings at all; the count shows which encoding each split read it as.
    const QString book = Book(u"第一章 甲\n一\n第二章 乙\n二\n"_qs.toUtf8());
    const QString indexFile = m_data->Root() + S("书/书_Data.ini");
    QCOMPARE(core::SplitBook(book, m_data->Root()).chapterCount, 2);
    const core::SplitResult chosen = core::SplitBook(book, m_data->Root(), {.chosenEncoding = u"gbk"_qs});
    QCOMPARE(chosen.chapterCount, 0);
    QCOMPARE(chosen.chosenEncoding, u"gbk"_qs);
    QVERIFY(ReadFile(indexFile).contains(G("编码=gbk\r\n")));
    // Kept: the next open reads it so too, from the cache.
    const quint64 inode = Inode(indexFile);
    const core::SplitResult kept = core::SplitBook(book, m_data->Root());
    QCOMPARE(kept.chapterCount, 0);
    QCOMPARE(kept.chosenEncoding, u"gbk"_qs);
    QCOMPARE(Inode(indexFile), inode);
    // Dropped: judged by its start again.
    const core::SplitResult dropped = core::SplitBook(book, m_data->Root(), {.chosenEncoding = QString()});
    QCOMPARE(dropped.chapterCount, 2);
    QVERIFY(!ReadFile(indexFile).contains(G("编码")));
    // A name that stands for no encoding is no choice.
    core::SplitBook(book, m_data->Root(), {.chosenEncoding = u"UTF-8"_qs});
    WriteFile(indexFile, ReadFile(indexFile).replace(G("编码=UTF-8"), G("编码=klingon")));
    const core::SplitResult broken = core::SplitBook(book, m_data->Root());
    QCOMPARE(broken.chapterCount, 2);
    QVERIFY(broken.chosenEncoding.isEmpty());
}

// A book edited in one chapter and split again: the other chapters' files are compared with
// what they hold and stay (same inode), and only the edited one is replaced. The first split
// finds the folder empty and compares nothing; the second must compare.
void BookSplitterTest::splitBook_editedBookLeavesUnchangedChaptersInPlace()
{
    const QString book = Book(G("第一章 甲\n一\n第二章 乙\n二\n"));
    const core::SplitResult first = core::SplitBook(book, m_data->Root());
    const QString kept = first.bookDir + first.chapterFiles[0];
    const QString edited = first.bookDir + first.chapterFiles[1];
    const quint64 keptInode = Inode(kept);
    const quint64 editedInode = Inode(edited);
    WriteFile(book, G("第一章 甲\n一\n第二章 乙\n二，改过了\n"));
    const core::SplitResult second = core::SplitBook(book, m_data->Root());
    QCOMPARE(second.chapterCount, 2);
    QCOMPARE(Inode(kept), keptInode);
    QVERIFY(Inode(edited) != editedInode);
    QCOMPARE(ReadFile(edited), G("第二章 乙\n二，改过了\n"));
}

QTEST_GUILESS_MAIN(BookSplitterTest)
#include "booksplitter_test.moc"
